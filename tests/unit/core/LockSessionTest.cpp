/*
 * Drives LockSession, the lock screen's controller, through a whole lock using recording fakes.
 * The fixture builds settings, a user list, diagnostics and a fake clock over a temporary folder,
 * and writes a one-box SLF layout. It hands the session a shell and a host that both append each
 * call they receive to one shared journal. Tests assert on the order and counts in that journal,
 * on the day log and on the tray console, through Make or Started, then events, then ShutDown.
 * Optional collaborators stay null unless a test points at one before Make. NetworkSuspension is
 * also checked on its own through a journal-writing log sink.
 */
#include "proj/core/lock/LockSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/Hash.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "platform/fake/MemoryDesktopSettings.h"
#include "platform/fake/MemoryFileSystem.h"
#include "platform/fake/RecordingDesktopWindows.h"
#include "platform/fake/RecordingNetworkSwitch.h"
#include "platform/fake/RecordingProcesses.h"
#include "platform/fake/RecordingSessionLock.h"
#include "proj/core/hardening/NetworkSuspension.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "unit/core/LockTestFakes.h"
#include "support/Disk.h"

namespace brivak::core {
namespace {

using test::Journal;

// The fixture's SLF layout: a password box and nothing else.
constexpr const char* kMineLayout = "[EXITPASSWORDBOX]\nleft=10\ntop=10\n";

// Members are built in declaration order, and several take earlier ones. diagnostics_ needs clock_
// and dir_, settings_ needs registry_, diagnostics_ and dir_, and shell_ and host_ need journal_.
// Moving a field above the ones it takes would hand it an unbuilt object.
class LockSessionTest : public ::testing::Test {
 protected:
  // Creating Logs and turning on the event log let LogCount read lines back. The hash of "secret"
  // is the password the unlock-box cases type to succeed. LayoutMode 0 with mine.ini makes every
  // default lock an SLF lock showing kMineLayout. The values_ fields feed the start lines checked
  // in StartupWritesItsLinesAndAppliesTheSlfLayout.
  LockSessionTest() {
    std::filesystem::create_directories(dir_.Folder() + "Logs");
    diagnostics_.EventLog().SetDoLog(true);
    settings_.Security.passwordHash = Hash("secret");
    settings_.General.LayoutMode = 0;
    settings_.General.LayoutFile = dir_.Folder() + "mine.ini";
    std::ofstream(settings_.General.LayoutFile) << kMineLayout;
    // Shell and host hold a pointer to the same settings object, so a change a test makes after
    // construction is what they see too.
    shell_.settings = &settings_;
    host_.settings = &settings_;
    values_.WinUsername = "tester";
    values_.startMethod = "Hotkey";
    values_.paramstring = "-tray";
    values_.appData = dir_.Folder();
  }

  // Each call builds a new session and destroys any earlier one held in session_. The optional
  // collaborator pointers are copied into the ports at this moment, so a test must set network_,
  // browser_, plugins_ and the rest before calling Make or Started.
  LockSession& Make() {
    session_ = std::make_unique<LockSession>(
        LockSessionPorts{shell_, shell_, shell_, settings_, users_, diagnostics_, clock_, host_, nullptr,
                         network_, policies_, windows_, sessionLock_, browser_, plugins_, guesses_,
                         &brivak::test::Disk()},
        values_);
    return *session_;
  }
  // FormCreate must succeed, which needs a stored password hash, before Startup covers the screens
  // and takes the input. EXPECT rather than ASSERT lets a failing FormCreate still report the
  // later checks.
  LockSession& Started() {
    auto& session = Make();
    EXPECT_TRUE(session.FormCreate());
    session.Startup();
    return session;
  }

  // Reads the one day log under Logs whose name follows the fake clock's date. Every session in a
  // test writes to the same file.
  std::vector<std::string> LogTexts() const { return ::brivak::test::DayLogTexts(dir_.Folder() + "Logs/Dec-09-26.txt"); }
  // Counts whole-line matches only, so a text that is just part of a line counts zero. The log is
  // never cleared inside a test, so looped cases take a count before acting and compare it
  // afterwards.
  int LogCount(const std::string& text) const {
    const auto texts = LogTexts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
  }
  // A substring match against any console line. Console lines build up across every session of one
  // fixture, which is why loops check that a line is absent before the lock that should write it.
  bool ConsoleHas(const std::string& text) {
    const auto lines = diagnostics_.TrayConsole().Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
  // Copies the journal from index from to its end. from must not be past size(), and a mark taken
  // with journal_.size() gives exactly the entries added after it.
  Journal Since(std::size_t from) const { return Journal(journal_.begin() + static_cast<long>(from), journal_.end()); }

  // Folder() ends with a separator, since paths such as Logs and mine.ini are appended to it
  // directly.
  brivak::test::TempDir dir_;
  platform::FakeClock clock_;
  platform::MemoryRegistryStore registry_;
  Diagnostics diagnostics_{clock_, brivak::test::Disk(), dir_.Folder()};
  TBrivakSettings settings_{
      SettingsContext{registry_, brivak::test::Disk(), diagnostics_, dir_.Folder(), dir_.Folder(), "", ""}};
  UserList users_{brivak::test::Disk(), dir_.Folder() + "userlist.dat"};
  // One ordered record shared by shell_, host_ and any recording browser built on it. This lets a
  // test compare positions across fakes, for example FillScreen before browser:ApplyHtmlLayout.
  Journal journal_;
  test::RecordingLockShell shell_{journal_};
  test::RecordingLockHost host_{journal_};
  LockSessionValues values_;
  // Resetting it destroys the session. Tests that lend a stack-held browser or plug-in set reset
  // it first, and the browser's events pointer is only cleared then.
  std::unique_ptr<LockSession> session_;
  NetworkSuspension* network_ = nullptr;  // the network suspension a test gives the session
  // The desktop parts a test gives the session.
  DesktopPolicies* policies_ = nullptr;
  ForeignWindows* windows_ = nullptr;
  platform::SessionLock* sessionLock_ = nullptr;
  LayoutBrowser* browser_ = nullptr;  // the layout browser a test gives the session
  Plugins* plugins_ = nullptr;
  GuessThrottle* guesses_ = nullptr;  // the guess throttle a test gives the session
};

// --- Lifecycle ---

// What ShutDown calls to undo each change Startup made.
const std::map<std::string, std::string> kUndoOf = {
    {"shell:ReleaseCovers", "shell:FillScreen"},
    {"shell:ReleaseInputGrabs", "shell:TakeInputGrabs"},
    {"shell:FreeCreatedControls", "shell:ApplySlfLayout"},
    {"shell:StopStatusTimer", "shell:StartStatusTimer"},
};

// Journal entries are a call name, optionally followed by a space and arguments.
// "shell:ApplySlfLayout /t/mine.ini []" gives "shell:ApplySlfLayout". With no space, find returns
// npos and substr keeps the whole entry.
std::string CallName(const std::string& entry) { return entry.substr(0, entry.find(' ')); }

// secure and isAdmin make Startup take every change listed in kUndoOf. Changes are gathered in
// journal order, then the undo calls after ShutDown are mapped back to their changes and reversed.
// If Startup logged A then B, ShutDown must log undo-of-B then undo-of-A for the two vectors to be
// equal.
TEST_F(LockSessionTest, ShutDownUndoesEveryChangeOfStartupInReverseOrder) {
  values_.secure = true;
  values_.isAdmin = true;
  auto& session = Started();
  ASSERT_TRUE(session.Ready());
  ASSERT_TRUE(session.BrivakLocked());

  std::vector<std::string> changes;
  // The inner loop matches each entry against the map's values, the changes, not its keys. The key
  // name is bound only to unpack the pair.
  for (const auto& entry : journal_) {
    for (const auto& [undo, change] : kUndoOf) {
      if (CallName(entry) == change) changes.push_back(change);
    }
  }
  // Each of the four changes must appear exactly once. A second FillScreen, for example, would
  // give five changes against at most four undos and break the reversed comparison.
  ASSERT_EQ(changes.size(), kUndoOf.size()) << "every kind of change is made once";

  const auto mark = journal_.size();
  session.ShutDown();
  std::vector<std::string> undone;
  // Entries whose call name is not an undo key are skipped, so other ShutDown work such as the
  // window close does not enter undone.
  for (const auto& entry : Since(mark)) {
    const auto it = kUndoOf.find(CallName(entry));
    if (it != kUndoOf.end()) undone.push_back(it->second);
  }
  std::reverse(undone.begin(), undone.end());
  EXPECT_EQ(undone, changes);
  // An empty PendingUndo after ShutDown means no change the lock made is left in place.
  EXPECT_TRUE(session.PendingUndo().empty());
  // The window closes and the controller is told, last.
  ASSERT_GE(journal_.size(), 2u);
  // CloseWindow must be second to last and CloseMainForm last, so nothing else runs after the
  // window has closed.
  EXPECT_EQ(journal_[journal_.size() - 2], "shell:CloseWindow");
  EXPECT_EQ(journal_.back(), "host:CloseMainForm");
  EXPECT_TRUE(host_.lockEnded);
  EXPECT_TRUE(session.AllowClose());
}

// WriteStartupData runs at the end of every lock outside INI mode; a failure is reported on the
// lock screen's console (and in the trace) and the lock still ends.
TEST_F(LockSessionTest, TheEndOfALockWritesTheStartupDataOutsideIniMode) {
  diagnostics_.TrayConsole().SHOW_DEBUG = true;
  diagnostics_.TrayConsole().SetLockScreenExists(true);  // debug lines reach the console while a lock exists
  // writes is how often the host must receive WriteStartupData, and line is the console text
  // expected for the case. INI mode writes nothing, and a failing write still ends the lock.
  struct Case {
    bool iniMode;
    bool fails;
    int writes;
    const char* line;
  };
  for (const auto& c : {Case{true, false, 0, "Not writing INI settings to registry."},
                        Case{false, false, 1, "Writing Startup Data..."},
                        Case{false, true, 1, "Exception while writing Startup Data!"}}) {
    // Clearing the journal makes the write count cover only this case's lock. The console is not
    // cleared, hence the check that the line is still absent.
    journal_.clear();
    values_.INI_MODE = c.iniMode;
    host_.startupDataFails = c.fails;
    // host_ lives across cases, so the close count is compared against its value before this lock
    // rather than against one.
    const int closes = host_.closes;
    EXPECT_FALSE(ConsoleHas(c.line)) << c.line;
    Started().ShutDown();
    EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "host:WriteStartupData"), c.writes) << c.line;
    EXPECT_TRUE(ConsoleHas(c.line)) << c.line;
    EXPECT_EQ(host_.closes, closes + 1);
    // Destroys the ended session before the next case builds a new one.
    session_.reset();
  }
}

TEST_F(LockSessionTest, StartupWritesItsLinesAndAppliesTheSlfLayout) {
  // LogBrivakStart turns on the two start lines below. Without it neither is written.
  settings_.Logging.LogBrivakStart = true;
  Started();
  // "-tray", "tester" and "Hotkey" come from values_ as set in the fixture constructor.
  EXPECT_EQ(LogCount("Brivak Started with command line parameters: -tray"), 1);
  EXPECT_EQ(LogCount("Brivak 3.1 started by tester (Hotkey)"), 1);
  // The bracketed tail of ApplySlfLayout carries the away message. It is empty here, and "[Back
  // soon]" after a change of message shows the form.
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:ApplySlfLayout " + settings_.General.LayoutFile + " []"),
            journal_.end());
  EXPECT_TRUE(ConsoleHas("Drawing the screen..."));
  EXPECT_TRUE(ConsoleHas("Current User: tester"));
}

TEST_F(LockSessionTest, LayoutsThatCannotBeShownFallBackToTheShippedSlfLayout) {
  // The fallback is the SLF layout under the app data folder. Every case below must end up
  // applying it with an empty away message.
  const std::string fallback = dir_.Folder() + "layouts/slf/simple.ini";
  const std::string page = dir_.Folder() + "page.html";
  std::ofstream(page) << "<html></html>";
  test::RecordingLayoutBrowser refusing(journal_);
  // applies false makes the recording browser refuse to show a page, standing for an HTML engine
  // that cannot start.
  refusing.applies = false;
  struct Case {
    int mode;
    std::string file;
    LayoutBrowser* browser;
    const char* why;
  };
  // Mode 1 is an HTML page and mode 2 is the engine path, both needing a browser. Mode 0 is SLF.
  // The cases cover a page missing on disk, no browser given, a refusing engine, a missing SLF
  // file and an HTML file named as the SLF layout.
  for (const auto& c : {Case{1, dir_.Folder() + "layouts/html/bluegeneric.html", &refusing, "missing page"},
                        Case{1, page, nullptr, "no browser in this program"},
                        Case{2, page, &refusing, "the engine cannot start"},
                        Case{0, dir_.Folder() + "gone.ini", nullptr, "missing SLF layout"},
                        Case{0, page, nullptr, "a page named as the SLF layout"}}) {
    journal_.clear();
    settings_.General.LayoutMode = c.mode;
    settings_.General.LayoutFile = c.file;
    // Read by Make, so setting it here takes effect in the Started call that follows.
    browser_ = c.browser;
    Started();
    EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:ApplySlfLayout " + fallback + " []"),
              journal_.end())
        << c.why;
    EXPECT_TRUE(ConsoleHas("Reverting to simple.ini")) << c.why;
    // Destroys the session before the next case while refusing is still alive.
    session_.reset();
  }
}

// The page loads only once every monitor is covered and the input is held; a page that fails later
// gives way to the SLF fallback and the lock stays; the copies go at the end of the lock.
TEST_F(LockSessionTest, AnHtmlLayoutLoadsBehindTheCoversAndFallsBackToSlfWhenItFails) {
  const std::string page = dir_.Folder() + "page.html";
  std::ofstream(page) << "<html></html>";
  settings_.General.LayoutMode = 1;
  settings_.General.LayoutFile = page;
  test::RecordingLayoutBrowser browser(journal_);
  browser_ = &browser;
  auto& session = Started();
  // Returns the index of the first matching entry, or the journal's size when it is absent. That
  // is why the ASSERT_LT below first proves the page was loaded before the order checks compare
  // indexes.
  const auto at = [&](const std::string& entry) {
    return std::find(journal_.begin(), journal_.end(), entry) - journal_.begin();
  };
  ASSERT_LT(at("browser:ApplyHtmlLayout " + page), static_cast<long>(journal_.size()));
  // The page must load only after every monitor is covered and the input is held, so nothing on
  // the desktop shows while it loads.
  EXPECT_LT(at("shell:FillScreen"), at("browser:ApplyHtmlLayout " + page));
  EXPECT_LT(at("shell:TakeInputGrabs"), at("browser:ApplyHtmlLayout " + page));
  // The session registers itself as the browser's event receiver, which is how OnHtmlLayoutFailed
  // and the page's commands reach it.
  EXPECT_EQ(browser.events, &session);
  EXPECT_TRUE(ConsoleHas("Loading HTML layout: " + page));
  EXPECT_EQ(session.PageFacts().status, "Locked");

  // The page's refusal is said in the page, which stays (its password field emptied); a refresh
  // makes the page anew.
  session.Dispatch({"badpass", "bob", {}});
  // "[cleared]" marks that the page's password field was emptied. The message goes to the page,
  // not to a message box.
  EXPECT_EQ(journal_.back(), "browser:UnlockMessage Incorrect password. [cleared]");
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "browser:ReloadHtmlLayout"), 0);
  EXPECT_EQ(std::count_if(journal_.begin(), journal_.end(),
                          [](const std::string& e) { return e.starts_with("shell:MessageBox"); }),
            0);
  // A refresh asks the browser to reload the same page instead of building a new session or
  // falling back.
  session.RefreshLayout();
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "browser:ReloadHtmlLayout"), 1);
  // The page's plug-in that did not start shows its red box on the lock screen.
  session.OnPluginError("Plugin Error #5");
  EXPECT_EQ(journal_.back(), "shell:ShowPluginError Plugin Error #5");

  // Cleared so the fallback check below sees only what the failure causes.
  journal_.clear();
  session.OnHtmlLayoutFailed("the render process ended");
  const std::string fallback = dir_.Folder() + "layouts/slf/simple.ini";
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:ApplySlfLayout " + fallback + " []"),
            journal_.end());
  EXPECT_TRUE(ConsoleHas("The HTML layout cannot be shown (the render process ended)"));
  // The log line names both the reason and the SLF file shown instead.
  EXPECT_EQ(LogCount("The HTML layout cannot be shown (the render process ended); showing " + fallback), 1);
  // A failing page never ends the lock. The session stays locked and running on the SLF fallback.
  EXPECT_TRUE(session.BrivakLocked());
  EXPECT_FALSE(session.Ended());

  // Page commands are queued on the host instead of being run inside the browser's callback.
  session.PostPageCommand("leavemessage");
  ASSERT_FALSE(host_.posted.empty());
  EXPECT_EQ(host_.posted.back().word, "leavemessage");

  // ShutDown tells the browser to delete its temporary page copies.
  session.ShutDown();
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "browser:DeleteTemporaryFiles"), journal_.end());
  // The browser keeps its events pointer until the session is destroyed, and only the reset clears
  // it.
  EXPECT_EQ(browser.events, &session) << "detached only when the session goes";
  session_.reset();
  EXPECT_EQ(browser.events, nullptr);
}

// Each desktop setting starts opposite to what the lock wants. AutoRun goes from false to true,
// AutoPlay and banners from true to false, and after ShutDown all three must be back.
TEST_F(LockSessionTest, TheDesktopsSettingsAndOtherWindowsAreDealtWithForTheLockAndPutBackAtItsEnd) {
  platform::MemoryDesktopSettings desktop;
  desktop.Set(kAutoRunSetting, "false");
  desktop.Set(kAutoPlaySetting, "true");
  desktop.Set(kBannersSetting, "true");
  platform::MemoryFileSystem files;
  files.CreateFolders("/data");
  // DesktopPolicies records the saved values in a state file on the in-memory file system. It
  // exists while locked and is removed once they are put back.
  DesktopPolicies policies(desktop, files, "/data/policies.state", diagnostics_);
  platform::RecordingDesktopWindows windows;
  // Window 5 is an ordinary window and window 6 is the task manager.
  windows.windows = {{5, "notes", "", "", false}, {6, "Task Manager", "", "", false}};
  int ticksScheduled = 0;
  // The scheduler callback only counts requests. With StopTaskMgr on, exactly one periodic scan
  // must be scheduled at the start.
  ForeignWindows foreign(windows, diagnostics_, [&](auto, auto) { ++ticksScheduled; });
  platform::RecordingSessionLock sessionLock;
  policies_ = &policies;
  windows_ = &foreign;
  sessionLock_ = &sessionLock;
  values_.isAdmin = true;
  values_.secure = true;
  settings_.Security.StopTaskMgr = true;
  settings_.Security.TaskMgrScanTime = 500;
  settings_.Security.MinimizeWindowsBeforeLock = true;
  // UseWinLockStartup makes Startup also lock the platform session once, counted by
  // sessionLock.calls.
  settings_.Security.UseWinLockStartup = true;

  auto& session = Started();
  EXPECT_EQ(desktop.Value(kAutoRunSetting), "true");
  EXPECT_EQ(desktop.Value(kAutoPlaySetting), "false");
  EXPECT_EQ(desktop.Value(kBannersSetting), "false");
  EXPECT_TRUE(files.IsFile("/data/policies.state"));
  EXPECT_EQ(ticksScheduled, 1);
  EXPECT_TRUE(foreign.TaskMgrTimerRunning());
  // Both windows are minimised first because MinimizeWindowsBeforeLock is set. Then the task
  // manager is closed and killed by the secure mode's scan.
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"iconify 5", "iconify 6", "close 6 kill"}))
      << "minimised before the lock; the secure mode's DisableTaskManager closes the task manager";
  EXPECT_EQ(sessionLock.calls, 1);

  session.ShutDown();
  EXPECT_EQ(desktop.Value(kAutoRunSetting), "false");
  EXPECT_EQ(desktop.Value(kAutoPlaySetting), "true");
  EXPECT_EQ(desktop.Value(kBannersSetting), "true");
  EXPECT_FALSE(files.IsFile("/data/policies.state"));
  EXPECT_FALSE(foreign.TaskMgrTimerRunning());
  // The notifications come back before AutoRun: the reverse of their order at the start.
  const auto& writes = desktop.Writes();
  ASSERT_EQ(writes.size(), 6u);
  EXPECT_EQ(writes[3], "org.gnome.desktop.notifications show-banners=true");
  EXPECT_EQ(writes[5], "org.gnome.desktop.media-handling automount-open=true");
}

// A remote note makes ShutDown open the modal messages dialog, and duringMessages runs while it is
// open. The nested shutdown, ShutDown and UnlockAndExit calls must all do nothing, and the second
// outer shutdown comes after the lock has ended.
TEST_F(LockSessionTest, ShutDownRunsOnceAlsoWhenADialogInsideItPumpsAnotherShutdown) {
  settings_.Logging.LogBrivakExit = true;
  auto& session = Started();
  session.Dispatch({"remotemessage", "", {"ann", "subj", "body", ""}});
  // The messages dialog at the end is modal: a "shutdown" and a close request pumped meanwhile do
  // nothing.
  shell_.duringMessages = [&] {
    session.Dispatch({"shutdown", "", {}});
    session.ShutDown();
    session.UnlockAndExit();
  };
  session.Dispatch({"shutdown", "", {}});
  session.Dispatch({"shutdown", "", {}});
  // One close, one exit log line, one messages dialog and one input release prove the shutdown
  // body ran exactly once.
  EXPECT_EQ(host_.closes, 1);
  EXPECT_EQ(LogCount("Brivak Shutdown"), 1);
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:ShowMessages 1"), 1);
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:ReleaseInputGrabs"), 1);
}

// onClose fires while ShutDown is closing the main form. The nested calls must be ignored, and
// OnCloseQuery already answers yes because the lock is ending.
TEST_F(LockSessionTest, ReentrantShutDownFromInsideItsOwnRunDoesNothing) {
  settings_.Logging.LogBrivakExit = true;
  // An event pumped while ShutDown runs (here: while it closes the window) asks again.
  auto& session = Started();
  host_.onClose = [&] {
    session.ShutDown();
    session.Dispatch({"shutdown", "", {}});
    EXPECT_TRUE(session.OnCloseQuery());
  };
  session.ShutDown();
  EXPECT_EQ(host_.closes, 1);
  EXPECT_EQ(LogCount("Brivak Shutdown"), 1);
  // A second run would release the covers twice.
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:ReleaseCovers"), 1);
}

// Before Startup the session refuses commands, so a queued shutdown is dropped instead of ending a
// lock that never started. Once ended, it refuses again.
TEST_F(LockSessionTest, CommandsBeforeReadyAreNotPerformed) {
  auto& session = Make();
  ASSERT_TRUE(session.FormCreate());
  EXPECT_FALSE(session.AcceptsCommands());
  session.Dispatch({"shutdown", "", {}});
  EXPECT_EQ(host_.closes, 0);
  session.Startup();
  EXPECT_TRUE(session.AcceptsCommands());
  session.Dispatch({"shutdown", "", {}});
  EXPECT_EQ(host_.closes, 1);
  EXPECT_FALSE(session.AcceptsCommands());
}

// An empty stored hash makes FormCreate open the first-time dialog. The shell gives no hash, which
// counts as refused: the lock never shows and the form is closed once.
TEST_F(LockSessionTest, FirstTimeDialogRefusedMeansNoLock) {
  settings_.Security.passwordHash.clear();
  auto& session = Make();
  EXPECT_FALSE(session.FormCreate());
  EXPECT_TRUE(ConsoleHas("No password defined."));
  EXPECT_EQ(host_.closes, 1);
  EXPECT_TRUE(session.Ended());
  EXPECT_TRUE(session.AllowClose());
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:ShowLockScreen"), 0);
}

// A hash returned by the dialog lets the lock start and is saved once through the host.
TEST_F(LockSessionTest, FirstTimeDialogStoringAPasswordStartsTheLockAndSavesIt) {
  settings_.Security.passwordHash.clear();
  shell_.firstTimeHash = Hash("new");
  auto& session = Make();
  EXPECT_TRUE(session.FormCreate());
  EXPECT_EQ(host_.saves, 1);
  EXPECT_EQ(host_.closes, 0);
}

// --- Dispatcher ---

TEST_F(LockSessionTest, DispatcherWords) {
  auto& session = Started();
  struct Case {
    LockCommand command;
    std::string expected;  // journal entry the word leads to
  };
  const Case cases[] = {
      {{"leavemessage", "", {}}, "shell:RunNoteForm"},
      {{"remotemessage", "", {"ann", "subj", "body", "a@example.org"}}, "shell:MessageCount 1"},
      {{"changeawaymessage", "", {}}, "shell:Authorize change away message 1"},
      {{"focus", "", {}}, "shell:BringToFront"},
      {{"options", "", {}}, "shell:Authorize change Options 2"},
      {{"readmessages", "", {}}, "shell:Authorize read messages 2"},
      {{"logs", "", {}}, "shell:Authorize view Logs 2"},
  };
  // Each word is checked only in the entries it added, so an entry left by an earlier word cannot
  // satisfy a later case.
  for (const auto& c : cases) {
    const auto mark = journal_.size();
    session.Dispatch(c.command);
    const auto after = Since(mark);
    EXPECT_NE(std::find(after.begin(), after.end(), c.expected), after.end()) << c.command.word;
  }
  EXPECT_TRUE(ConsoleHas("You received a message from remote address."));
  EXPECT_EQ(host_.securityEvents,
            (std::vector<std::string>{"Bad Password to access Options",
                                      "Bad Password in Authorize routine for View Logs"}));
  EXPECT_EQ(host_.closes, 0);
}

// The answers are taken in order, one per prompt. UserViewLogs lowers the logs prompt to level 1,
// and with no notes stored, reading messages shows the "no messages" box.
TEST_F(LockSessionTest, GrantedCommandsOpenTheirTargets) {
  settings_.Security.UserViewLogs = true;
  auto& session = Started();
  shell_.authorizeAnswers = {true, true, true};
  session.Dispatch({"options", "", {}});
  session.Dispatch({"readmessages", "", {}});
  session.Dispatch({"logs", "", {}});
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:RunOptionsDialog"), journal_.end());
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:MessageBox You have no messages.|Brivak"), journal_.end());
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:Authorize view Logs 1"), journal_.end());
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:RunLogViewer"), journal_.end());
  EXPECT_TRUE(host_.securityEvents.empty());
}

// Deployment is asked at the options level. The first answer refuses and logs one security event,
// the second grants. Both paths end by putting focus back in the unlock box.
TEST_F(LockSessionTest, F3MakesTheDeployFolderOnlyForAnAdministratorWhileLocked) {
  auto& session = Started();
  shell_.authorizeAnswers = {false, true};
  session.OnMenuCommand(LockMenuCommand::Deployment);  // refused
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:RunDeployment"), 0);
  EXPECT_EQ(host_.securityEvents, std::vector<std::string>{"Bad Password to access Options"});
  EXPECT_EQ(journal_.back(), "shell:FocusBox");
  session.OnMenuCommand(LockMenuCommand::Deployment);  // granted
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:Authorize change Options 2"), 2);
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:RunDeployment"), 1);
  EXPECT_EQ(journal_.back(), "shell:FocusBox");
  EXPECT_EQ(host_.securityEvents.size(), 1u);
}

// terminate ends the lock through one close and also asks the host to end the program.
TEST_F(LockSessionTest, TerminateEndsTheLockAndTheProgram) {
  auto& session = Started();
  session.Dispatch({"terminate", "", {}});
  EXPECT_TRUE(session.TerminateApp());
  EXPECT_TRUE(host_.terminate);
  EXPECT_EQ(host_.closes, 1);
}

// --- Unlock box ---

TEST_F(LockSessionTest, SingleUserUnlockBox) {
  struct Case {
    std::string stored, typed;
    bool logBad;
    bool unlocks;
  };
  const Case cases[] = {
      {"secret", "secret", false, true},
      {"secret", "wrong", true, false},
      {"secret", "wrong", false, false},
      {"", "", true, true},  // an empty password is hashed like any other text
      {"x", "", true, false},
  };
  for (const auto& c : cases) {
    journal_.clear();
    host_.posted.clear();
    host_.securityEvents.clear();
    settings_.Security.passwordHash = Hash(c.stored);
    settings_.Logging.LogBadPasswords = c.logBad;
    auto& session = Started();
    // Counted before the attempt because the log file keeps the lines of earlier cases.
    const int badLines = LogCount("Bad Password entered to exit Brivak: ignored");
    session.OnUnlockOk("ignored", c.typed);
    if (c.unlocks) {
      ASSERT_EQ(host_.posted.size(), 1u) << c.typed;
      EXPECT_EQ(host_.posted[0].word, "shutdown");
      EXPECT_TRUE(host_.securityEvents.empty());
    } else {
      EXPECT_TRUE(host_.posted.empty()) << c.typed;
      EXPECT_EQ(host_.securityEvents, std::vector<std::string>{"Incorrect password entered"});
      // The line keeps its prefix and the name; nothing of the password typed.
      EXPECT_EQ(LogCount("Bad Password entered to exit Brivak: ignored"), badLines + (c.logBad ? 1 : 0));
      for (const std::string& line : LogTexts()) {
        // An empty password is skipped, since find("") matches every line at position 0.
        if (!c.typed.empty()) EXPECT_EQ(line.find(c.typed), std::string::npos) << line;
      }
      const auto n = journal_.size();
      // A refusal ends by clearing the password field and then focusing the box, in that order.
      EXPECT_EQ(journal_[n - 2], "shell:ClearPassword");
      EXPECT_EQ(journal_[n - 1], "shell:FocusBox");
    }
    session_.reset();
  }
}

TEST_F(LockSessionTest, MultiUserUnlockBox) {
  // Three users at three levels. guest has kLevelNone and so cannot unlock even with its own
  // password, and nobody is not in the list.
  settings_.Security.MultiUser = true;
  users_.AddUser("admin", "adminpw", kLevelAdmin);
  users_.AddUser("ann", "annpw", kLevelUnlock);
  users_.AddUser("guest", "guestpw", kLevelNone);
  struct Case {
    std::string user, password;
    bool logBad, logWho;
    bool unlocks;
  };
  const Case cases[] = {
      {"ann", "annpw", false, true, true},        {"admin", "adminpw", false, false, true},
      {"ann", "typed-9z", true, false, false},    {"guest", "guestpw", true, false, false},
      {"nobody", "typed-8y", true, false, false},
  };
  for (const auto& c : cases) {
    journal_.clear();
    host_.posted.clear();
    host_.securityEvents.clear();
    settings_.Logging.LogBadPasswords = c.logBad;
    settings_.Logging.LogUserWhoUnlocked = c.logWho;
    auto& session = Started();
    // The success line names the user, and so does the refusal line. No line may hold the
    // password.
    const std::string who = "User " + c.user + " unlocked Brivak to exit.";
    const std::string bad = "Bad Username/Password entered to exit Brivak: " + c.user;
    // Both counts are taken before the attempt, since the day log carries earlier cases.
    const int whoBefore = LogCount(who), badBefore = LogCount(bad);
    session.OnUnlockOk(c.user, c.password);
    if (c.unlocks) {
      ASSERT_EQ(host_.posted.size(), 1u) << c.user;
      EXPECT_EQ(LogCount(who), whoBefore + (c.logWho ? 1 : 0));
    } else {
      EXPECT_TRUE(host_.posted.empty()) << c.user;
      EXPECT_EQ(host_.securityEvents, std::vector<std::string>{"Incorrect password entered"});
      EXPECT_TRUE(ConsoleHas("Bad password entered while unlocking (multiuser)"));
      EXPECT_EQ(LogCount(bad), badBefore + (c.logBad ? 1 : 0));
      for (const std::string& line : LogTexts()) EXPECT_EQ(line.find(c.password), std::string::npos) << line;
      const auto n = journal_.size();
      // In multi-user mode a refusal clears both the name and password fields before focusing.
      EXPECT_EQ(journal_[n - 2], "shell:ClearBoth");
      EXPECT_EQ(journal_[n - 1], "shell:FocusBox");
    }
    session_.reset();
  }
}

// A refusal that came from another host is counted and logged as a security event, but is never
// shown on the lock screen. LastLocalRefusal stays empty for it.
TEST_F(LockSessionTest, RefusedUnlocksFromOtherHostsAreCountedNeverShown) {
  auto& session = Started();
  LockCommand remote{"badpass", "admin", {}};
  remote.origin = GuessOrigin::kRemote;
  remote.address = "127.0.0.5";
  for (int i = 0; i < 2; ++i) session.Dispatch(remote);
  EXPECT_EQ(std::count_if(journal_.begin(), journal_.end(),
                          [](const std::string& e) { return e.starts_with("shell:MessageBox"); }),
            0);
  EXPECT_TRUE(ConsoleHas("Refused remote unlock from 127.0.0.5 (2 this lock)"));
  EXPECT_EQ(host_.securityEvents,
            (std::vector<std::string>{"Incorrect username/password entered for user: admin",
                                      "Incorrect username/password entered for user: admin"}));
  EXPECT_EQ(session.RemoteRefusals(), 2);
  EXPECT_FALSE(session.LastLocalRefusal());

  // The lock page's own refusal goes to the layout with its wait.
  LockCommand local{"badpass", "bob", {}};
  local.address = "127.0.0.1";
  local.waitSeconds = 3;
  session.Dispatch(local);
  ASSERT_TRUE(session.LastLocalRefusal());
  EXPECT_EQ(session.LastLocalRefusal()->user, "bob");
  EXPECT_EQ(session.LastLocalRefusal()->waitSeconds, 3);
  EXPECT_EQ(session.LastLocalRefusal()->count, 1);
  // Said under the unlock box, never in a box over the lock; the wait counts down with the lock's
  // timer and the message stays once it is over.
  EXPECT_EQ(shell_.unlockMessages, (std::vector<std::string>{"Incorrect password. Try again in 3 seconds."}));
  EXPECT_EQ(std::count_if(journal_.begin(), journal_.end(),
                          [](const std::string& e) { return e.starts_with("shell:MessageBox"); }),
            0);
  // Each OnLockTimer after a second of fake time lowers the wait by one: 3, 2, then "1 second" in
  // the singular. Once the wait is over, the plain message stays.
  for (int second = 0; second < 4; ++second) {
    clock_.Advance(1000);
    session.OnLockTimer();
  }
  EXPECT_EQ(shell_.unlockMessages,
            (std::vector<std::string>{"Incorrect password. Try again in 3 seconds.",
                                      "Incorrect password. Try again in 2 seconds.",
                                      "Incorrect password. Try again in 1 second.", "Incorrect password."}));
}

// The unlock box shares the program's throttle: after the free guesses a password is not even
// checked until the hold is over, and the wait is told on the console and to the layout.
TEST_F(LockSessionTest, UnlockBoxGuessesAreHeldBackByTheThrottle) {
  // A real throttle on the fake clock. Four wrong passwords in a row leave a wait of one second
  // before the next guess is checked.
  GuessThrottle throttle(clock_);
  guesses_ = &throttle;
  auto& session = Started();
  for (int i = 0; i < 4; ++i) session.OnUnlockOk("", "wrong" + std::to_string(i));
  ASSERT_TRUE(session.LastLocalRefusal());
  EXPECT_EQ(session.LastLocalRefusal()->waitSeconds, 1);
  EXPECT_EQ(session.LastLocalRefusal()->count, 4);
  host_.securityEvents.clear();
  // A held-back guess is not checked at all. The right password neither unlocks nor counts as a
  // refusal, and only the wait is told.
  session.OnUnlockOk("", "secret");  // held back: not checked
  EXPECT_TRUE(host_.posted.empty());
  EXPECT_TRUE(host_.securityEvents.empty());
  EXPECT_TRUE(ConsoleHas("Too many wrong passwords: the next one is checked in 1 second."));
  // After 250 ms of fake time the hold is over, and the right password posts shutdown.
  clock_.Advance(250);
  session.OnUnlockOk("", "secret");
  ASSERT_EQ(host_.posted.size(), 1u);
  EXPECT_EQ(host_.posted[0].word, "shutdown");
  // The success cleared the keyboard's key for the administrator.
  EXPECT_EQ(throttle.Remaining(GuessThrottle::kKeyboard, "administrator").count(), 0);
}

// --- Unlocking in place and the countdown ---

TEST_F(LockSessionTest, UnlockInPlaceCountsDownAndLocksAgain) {
  auto& session = Started();
  shell_.authorizeAnswers = {true};
  session.UnlockBrivak();
  EXPECT_EQ(shell_.prompts.back(), std::make_pair(std::string("unlock Brivak"), 2));
  EXPECT_FALSE(session.BrivakLocked());
  EXPECT_EQ(LogCount("Brivak Unlocked"), 1);
  EXPECT_TRUE(ConsoleHas("Brivak Unlocked."));

  session.OnLockTimer();
  EXPECT_EQ(shell_.countdownTexts.back(), "299 seconds");
  for (int i = 0; i < 100; ++i) session.OnLockTimer();
  EXPECT_EQ(shell_.countdownTexts.back(), "199 seconds");

  // A second "Unlock Brivak" asks nothing and leaves the count where it stands.
  const auto prompts = shell_.prompts.size();
  session.UnlockBrivak();
  EXPECT_EQ(shell_.prompts.size(), prompts);
  session.OnLockTimer();
  EXPECT_EQ(shell_.countdownTexts.back(), "198 seconds");

  for (int i = 0; i < 198; ++i) session.OnLockTimer();
  EXPECT_TRUE(session.BrivakLocked());
  EXPECT_EQ(LogCount("Brivak Locked"), 1);
  EXPECT_TRUE(ConsoleHas("Brivak Locked."));
  EXPECT_FALSE(shell_.countdownVisible);
  EXPECT_FALSE(session.Countdown().Running());
  EXPECT_EQ(session.Countdown().Remaining(), 300);
}

// No answers are queued, so the prompt refuses and nothing is unlocked, logged or counted down.
TEST_F(LockSessionTest, RefusedUnlockInPlaceKeepsTheLock) {
  auto& session = Started();
  session.UnlockBrivak();
  EXPECT_TRUE(session.BrivakLocked());
  EXPECT_FALSE(session.Countdown().Running());
  EXPECT_EQ(LogCount("Brivak Unlocked"), 0);
}

// --- Unlock & Exit ---

TEST_F(LockSessionTest, UnlockAndExitWhileLockedAsksAndPostsShutdown) {
  auto& session = Started();
  shell_.authorizeAnswers = {true};
  session.UnlockAndExit();
  EXPECT_EQ(shell_.prompts.back(), std::make_pair(std::string("unlock && exit Brivak"), 1));
  EXPECT_EQ(LogCount("Request to Unlock & Exit"), 1);
  ASSERT_EQ(host_.posted.size(), 1u);
  EXPECT_EQ(host_.posted[0].word, "shutdown");
  EXPECT_EQ(host_.closes, 0) << "the lock ends through the queue";
}

// With no answer queued the prompt refuses. Nothing is posted and focus returns to the unlock box.
TEST_F(LockSessionTest, RefusedUnlockAndExitFocusesTheBox) {
  auto& session = Started();
  session.UnlockAndExit();
  EXPECT_TRUE(host_.posted.empty());
  EXPECT_EQ(journal_.back(), "shell:FocusBox");
  EXPECT_EQ(host_.closes, 0);
}

// Already unlocked in place, Unlock & Exit ends at once without asking.
TEST_F(LockSessionTest, UnlockAndExitWhileUnlockedInPlaceEndsAtOnce) {
  auto& session = Started();
  shell_.authorizeAnswers = {true};
  shell_.authorizeAnswers = {true};
  session.UnlockBrivak();
  ASSERT_FALSE(session.BrivakLocked());
  const auto prompts = shell_.prompts.size();
  session.UnlockAndExit();
  EXPECT_EQ(shell_.prompts.size(), prompts);
  EXPECT_EQ(host_.closes, 1);
}

// Alt+F1 with F1 held and Alt+F4 both request Unlock & Exit. duringPrompt runs while the first
// prompt is open, and the presses and close request arriving then must not open a second prompt or
// allow the close.
TEST_F(LockSessionTest, AltF1AndAltF4AskForUnlockAndExitWithAtMostOnePrompt) {
  auto& session = Started();
  KeyEvent altF4;
  altF4.key = LockKey::F4;
  altF4.altHeld = true;
  KeyEvent altF1;
  altF1.key = LockKey::F1;
  altF1.altHeld = true;
  altF1.f1Held = true;
  // While the first prompt is open, more presses and a close request arrive.
  shell_.duringPrompt = [&] {
    session.OnLockKey(altF4);
    session.OnLockKey(altF1);
    EXPECT_FALSE(session.OnCloseQuery());
  };
  // The decision reports that Unlock & Exit was asked for. The refused prompt leaves closes at
  // zero.
  const auto decision = session.OnLockKey(altF1);
  EXPECT_TRUE(decision.unlockAndExit);
  EXPECT_EQ(shell_.prompts.size(), 1u);
  EXPECT_EQ(host_.closes, 0) << "the emergency key never ends the lock unasked";

  shell_.duringPrompt = nullptr;
  // Once the first prompt is closed, a new press may prompt again.
  session.OnLockKey(altF4);
  EXPECT_EQ(shell_.prompts.size(), 2u);
  EXPECT_EQ(host_.closes, 0);
}

// While locked, a close request prompts for the password. With no answer queued it is refused and
// the form stays.
TEST_F(LockSessionTest, CloseQueryAnswersNoWhileLocked) {
  auto& session = Started();
  EXPECT_FALSE(session.OnCloseQuery());
  EXPECT_EQ(shell_.prompts.size(), 1u);
  session.ShutDown();
  EXPECT_TRUE(session.OnCloseQuery());
}

// The new password is saved only when the shell reports the change succeeded.
TEST_F(LockSessionTest, ChangedPasswordIsSaved) {
  auto& session = Started();
  const int saves = host_.saves;
  session.OnChangePassword();
  EXPECT_EQ(host_.saves, saves);
  shell_.changePasswordResult = true;
  session.OnChangePassword();
  EXPECT_EQ(host_.saves, saves + 1);
}


// --- Visitor notes ---

TEST_F(LockSessionTest, ANoteLeftThroughTheFormIsCountedAndLogged) {
  auto& session = Started();
  // Three answers: a note from ann, a cancel, and a note without a name. The box button takes the
  // third.
  shell_.noteAnswers = {NoteEntry{"ann", "lunch", "", "back at 2"}, std::nullopt, NoteEntry{"", "", "", "anon"}};
  EXPECT_TRUE(session.LeaveAMessage());
  EXPECT_FALSE(session.LeaveAMessage()) << "cancelled";
  session.OnLeaveMessage();  // the unlock box's button
  // Only the two notes made it in. The message count shows 1 and then 2, each once.
  ASSERT_EQ(session.Messages().Count(), 2u);
  EXPECT_EQ(session.Messages().At(0).Data().Body, "back at 2");
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:MessageCount 1"), 1);
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:MessageCount 2"), 1);
  EXPECT_EQ(LogCount("Note left by: ann"), 1);
  // An empty name still logs the prefix with nothing after it.
  EXPECT_EQ(LogCount("Note left by: "), 1) << "a note without a name";
}

// Remote notes are filed with subject and sender. ShutDown opens the reader once with each body
// followed by two CRLFs and the sender's address, or nothing after "From email: " when no sender
// was given.
TEST_F(LockSessionTest, RemoteNotesAreFiledWithTheSendersAddressAndShownAtTheEnd) {
  auto& session = Started();
  session.Dispatch({"remotemessage", "", {"adm", "hello", "Call me", "adm@example.org"}});
  session.Dispatch({"remotemessage", "", {"adm", "again", "Second", ""}});
  ASSERT_EQ(session.Messages().Count(), 2u);
  EXPECT_EQ(session.Messages().At(0).Data().Subject, "hello");
  EXPECT_TRUE(ConsoleHas("You received a message from remote address."));

  bool stillCovered = false;
  // Runs inside the reader. The "covers" undo still pending means the screens are covered while
  // notes are read.
  shell_.duringMessages = [&] {
    const auto& pending = session.PendingUndo();
    stillCovered = std::find(pending.begin(), pending.end(), "covers") != pending.end();
  };
  session.ShutDown();
  ASSERT_EQ(shell_.shown.size(), 1u) << "the reader opens once, at the end";
  EXPECT_EQ(shell_.shown[0], (std::vector<std::string>{"Call me\r\n\r\nFrom email: adm@example.org",
                                                       "Second\r\n\r\nFrom email: "}));
  EXPECT_TRUE(stillCovered) << "the reader shows while the screens are still covered";
  EXPECT_TRUE(session.Messages().Empty()) << "freed at the end of the lock";
}

TEST_F(LockSessionTest, ALockWithoutNotesEndsWithoutTheReader) {
  auto& session = Started();
  session.ShutDown();
  EXPECT_TRUE(shell_.shown.empty());
}

// While locked, reading messages asks at level 2. The menu is refused and the count label is
// granted. Unlocked in place, the same request opens the reader without a prompt.
TEST_F(LockSessionTest, ViewMessagesNeedsAdminWhileLockedOnly) {
  auto& session = Started();
  session.Dispatch({"remotemessage", "", {"adm", "s", "b", ""}});
  shell_.authorizeAnswers = {false};
  session.OnMenuCommand(LockMenuCommand::ViewMessages);
  EXPECT_TRUE(shell_.shown.empty()) << "refused";
  shell_.authorizeAnswers = {true};
  session.OnMessageCountClicked();
  EXPECT_EQ(shell_.shown.size(), 1u);
  EXPECT_EQ(shell_.prompts.back(), (std::pair<std::string, int>{"read messages", 2}));

  shell_.authorizeAnswers = {true};
  shell_.authorizeAnswers = {true};
  session.UnlockBrivak();
  ASSERT_FALSE(session.BrivakLocked());
  const auto prompts = shell_.prompts.size();
  session.Dispatch({"readmessages", "", {}});
  EXPECT_EQ(shell_.shown.size(), 2u);
  EXPECT_EQ(shell_.prompts.size(), prompts) << "unlocked in place: no password";
}

// --- Away messages ---

TEST_F(LockSessionTest, ThePickerComesAfterTheCoversAndTheGrabs) {
  settings_.Messages.promptForAwayMsg = true;
  settings_.Messages.secsBeforeDefaultMsg = 2;
  settings_.Messages.DefaultAwayMessage = "Away";
  settings_.Messages.awayMessages = "Lunch=Gone To Lunch\r\nMeeting=In a meeting\r\n";
  shell_.picker = [](const AwayPickerRequest&) { return std::string("In a meeting"); };
  auto& session = Started();
  const auto at = [&](const std::string& entry) {
    return std::find(journal_.begin(), journal_.end(), entry) - journal_.begin();
  };
  // The picker must open only after the covers and the input grabs, and its choice reaches the
  // shell after it closes.
  ASSERT_LT(at("shell:RunAwayPicker countdown"), static_cast<long>(journal_.size()));
  EXPECT_LT(at("shell:FillScreen"), at("shell:RunAwayPicker countdown"));
  EXPECT_LT(at("shell:TakeInputGrabs"), at("shell:RunAwayPicker countdown"));
  EXPECT_LT(at("shell:RunAwayPicker countdown"), at("shell:AwayMessage In a meeting"));
  ASSERT_EQ(shell_.pickerRequests.size(), 1u);
  const AwayPickerRequest& request = shell_.pickerRequests[0];
  // current is the default away message before anything is picked.
  EXPECT_EQ(request.current, "Away");
  EXPECT_EQ(request.seconds, 2);
  ASSERT_EQ(request.presets.size(), 2u);
  EXPECT_EQ(request.presets[1].name, "Meeting");
  EXPECT_EQ(session.AwayMessage(), "In a meeting");
  EXPECT_TRUE(ConsoleHas("Prompting for Away Message.."));
}

// The first pass has the prompt setting off. The second has it on, but the noprompt start value
// overrides it. Either way no picker opens and the default message stays.
TEST_F(LockSessionTest, NoPickerWithoutThePromptOrWithNoprompt) {
  settings_.Messages.DefaultAwayMessage = "Away";
  for (const bool noprompt : {false, true}) {
    journal_.clear();
    settings_.Messages.promptForAwayMsg = noprompt;
    values_.noprompt = noprompt;
    auto& session = Started();
    EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:RunAwayPicker countdown"), 0);
    EXPECT_EQ(session.AwayMessage(), "Away");
    session.ShutDown();
  }
}

// The picker reads the session through session_, since Started has not returned the reference yet.
// Commands must be refused while the picker is open and accepted after.
TEST_F(LockSessionTest, CommandsWaitWhileThePickerIsOpen) {
  settings_.Messages.promptForAwayMsg = true;
  bool accepted = true;
  shell_.picker = [&](const AwayPickerRequest& r) {
    accepted = session_->AcceptsCommands();
    return r.defaultMessage;
  };
  auto& session = Started();
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(session.AcceptsCommands());
}

// Changing the away message during a lock asks at level 1. A refusal opens no picker.
TEST_F(LockSessionTest, ChangeAwayMessageNeedsUnlockLevelAndRefreshesTheLayout) {
  settings_.Messages.DefaultAwayMessage = "Away";
  auto& session = Started();
  shell_.authorizeAnswers = {false};
  session.OnMenuCommand(LockMenuCommand::ChangeAwayMessage);
  EXPECT_TRUE(shell_.pickerRequests.empty());
  EXPECT_EQ(shell_.prompts.back(), (std::pair<std::string, int>{"change away message", 1}));

  shell_.authorizeAnswers = {true};
  shell_.picker = [](const AwayPickerRequest&) { return std::string("Back soon"); };
  const auto mark = journal_.size();
  session.Dispatch({"changeawaymessage", "", {}});
  ASSERT_EQ(shell_.pickerRequests.size(), 1u);
  // Opened from the lock, the picker has no countdown.
  EXPECT_FALSE(shell_.pickerRequests[0].countdown) << "no countdown during the lock";
  EXPECT_EQ(session.AwayMessage(), "Back soon");
  const auto after = Since(mark);
  EXPECT_NE(std::find(after.begin(), after.end(), "shell:ApplySlfLayout " + settings_.General.LayoutFile + " [Back soon]"),
            after.end())
      << "the layout is refreshed with the new message";
}

// --- Menu, keys, gestures, the status tick ---

TEST_F(LockSessionTest, MenuItemsOfFeaturesNotInThisBuildAreDisabledAndDoNothing) {
  auto& session = Started();
  std::vector<const LockMenuItem*> items;
  for (const auto& item : LockMenuItems()) {
    items.push_back(&item);
    for (const auto& child : item.children) items.push_back(&child);
  }
  std::vector<std::string> captions;
  for (const auto& item : LockMenuItems()) captions.push_back(item.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Change Away Message", "View Messages", "ScreenSavers",
                                                "Layouts", "Edit this Layout's Code (F6)", "Power", "Options",
                                                "Brivak Logs", "Help", "Unlock Brivak", "Unlock && Exit"}));
  for (const LockMenuItem* item : items) {
    if (LockFeatureAvailable(item->feature)) continue;
    const auto mark = journal_.size();
    session.OnMenuCommand(item->command);
    EXPECT_TRUE(Since(mark).empty()) << item->caption;
  }
}

// Answers in order: options granted, logs granted, then options refused with one security event.
// The mark splits the refused call from the first.
TEST_F(LockSessionTest, TheMenusOptionsAndLogsOpenTheirWindowsAfterThePassword) {
  auto& session = Started();
  EXPECT_TRUE(LockFeatureAvailable(LockFeature::Options));
  EXPECT_TRUE(LockFeatureAvailable(LockFeature::LogViewer));
  shell_.authorizeAnswers = {true, true, false};
  session.OnMenuCommand(LockMenuCommand::Options);
  session.OnMenuCommand(LockMenuCommand::Logs);
  const auto mark = journal_.size();
  session.OnMenuCommand(LockMenuCommand::Options);  // refused
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:RunOptionsDialog"), 1);
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:RunLogViewer"), 1);
  EXPECT_EQ(std::count(journal_.begin() + static_cast<long>(mark), journal_.end(), "shell:RunOptionsDialog"), 0);
  EXPECT_EQ(host_.securityEvents, (std::vector<std::string>{"Bad Password to access Options"}));
}

// --- The layout editor (F6) ---

TEST_F(LockSessionTest, TheEditorSavesTheLayoutWhileLockedAndTheLockShowsItAgain) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX file modes and the editor's real-disk layout: checked on Linux; the Windows form is "
                  "not done yet";
#endif
  auto& session = Started();
  const std::string path = settings_.General.LayoutFile;
  const std::string edited = std::string(kMineLayout) + "[LABELTITLE]\nleft=20\ncaption=Edited\n";
  shell_.authorizeAnswers = {true};
  shell_.editorAnswer = edited;
  const auto mark = journal_.size();
  session.OnMenuCommand(LockMenuCommand::EditLayout);
  EXPECT_EQ(shell_.prompts.back(), std::make_pair(std::string("edit layout code"), kLevelAdmin));
  EXPECT_EQ(shell_.editorSource, kMineLayout);
  EXPECT_EQ(::brivak::test::ReadAll(path), edited);
  const auto after = Since(mark);
  const auto opened = std::find(after.begin(), after.end(), "shell:RunLayoutEditor " + path);
  ASSERT_NE(opened, after.end());
  EXPECT_NE(std::find(opened, after.end(), "shell:ApplySlfLayout " + path + " []"), after.end());
  EXPECT_TRUE(ConsoleHas("Modify this layout (F6)"));
  EXPECT_TRUE(session.BrivakLocked());
}

// An edited layout without a password box is written as typed but not shown. The fallback SLF
// stays and the console says why.
TEST_F(LockSessionTest, ALayoutSavedWithoutPasswordBoxKeepsTheLockOnItsFallbackAndSaysWhy) {
  auto& session = Started();
  const std::string path = settings_.General.LayoutFile;
  shell_.authorizeAnswers = {true};
  shell_.editorAnswer = "[Layout]\nTitle=No box\n";
  const auto mark = journal_.size();
  session.OnMenuCommand(LockMenuCommand::EditLayout);
  EXPECT_EQ(::brivak::test::ReadAll(path), "[Layout]\nTitle=No box\n") << "what was written is kept to mend";
  const auto after = Since(mark);
  EXPECT_NE(std::find(after.begin(), after.end(),
                      "shell:ApplySlfLayout " + values_.appData + kFallbackSlfLayout + " []"),
            after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), "shell:ApplySlfLayout " + path + " []"), after.end());
  EXPECT_TRUE(ConsoleHas("cannot be shown: it shows no password box"));

  // F6 again opens the broken layout, not the fallback shown, so that it can be mended.
  shell_.authorizeAnswers = {true};
  // The second pass restores a box, so the layout at the original path is applied again.
  shell_.editorAnswer = kMineLayout;
  const auto again = journal_.size();
  session.OnMenuCommand(LockMenuCommand::EditLayout);
  const auto mended = Since(again);
  const auto reopened = std::find(mended.begin(), mended.end(), "shell:RunLayoutEditor " + path);
  ASSERT_NE(reopened, mended.end());
  EXPECT_NE(std::find(reopened, mended.end(), "shell:ApplySlfLayout " + path + " []"), mended.end());
}

// With no answer queued the first F6 is refused and no editor opens. Granted with no edited text
// returned, the editor writes nothing and applies no layout.
TEST_F(LockSessionTest, TheEditorIsBehindTheAdministratorsPasswordAndCancelWritesNothing) {
#if defined(_WIN32)
  GTEST_SKIP() << "POSIX file modes and the editor's real-disk layout: checked on Linux; the Windows form is "
                  "not done yet";
#endif
  auto& session = Started();
  const std::string path = settings_.General.LayoutFile;
  session.OnMenuCommand(LockMenuCommand::EditLayout);  // refused
  EXPECT_EQ(std::count_if(journal_.begin(), journal_.end(),
                          [](const std::string& e) { return e.rfind("shell:RunLayoutEditor", 0) == 0; }),
            0);
  shell_.authorizeAnswers = {true};
  const auto mark = journal_.size();
  session.OnMenuCommand(LockMenuCommand::EditLayout);  // granted, cancelled
  const auto after = Since(mark);
  EXPECT_NE(std::find(after.begin(), after.end(), "shell:RunLayoutEditor " + path), after.end());
  EXPECT_EQ(std::count_if(after.begin(), after.end(),
                          [](const std::string& e) { return e.rfind("shell:ApplySlfLayout", 0) == 0; }),
            0);
  EXPECT_EQ(::brivak::test::ReadAll(path), kMineLayout);
}

// Unlocked in place, F6 asks nothing. An HTML layout opens as a document on the desktop and is
// logged, unless alwaysUseCodeEditor sends it to the code editor.
TEST_F(LockSessionTest, UnlockedAPageGoesToTheDesktopUnlessTheCodeEditorIsAlwaysUsed) {
  auto& session = Started();
  shell_.authorizeAnswers = {true};
  session.UnlockBrivak();
  ASSERT_FALSE(session.BrivakLocked());
  const std::string page = dir_.Folder() + "page.html";
  std::ofstream(page) << "<html></html>";
  settings_.General.LayoutMode = 1;
  settings_.General.LayoutFile = page;
  const auto prompts = shell_.prompts.size();
  session.OnMenuCommand(LockMenuCommand::EditLayout);
  EXPECT_EQ(shell_.prompts.size(), prompts) << "unlocked in place: no prompt";
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:OpenDocument " + page), journal_.end());
  EXPECT_EQ(LogCount("Current layout modify: " + page), 1);

  settings_.General.alwaysUseCodeEditor = true;
  session.OnMenuCommand(LockMenuCommand::EditLayout);
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:RunLayoutEditor " + page), journal_.end());
}

// f is the function key number, or 0 when a letter is pressed. Ctrl+A in either case changes the
// away message, A without Ctrl does nothing, and F4 maps to no command.
TEST_F(LockSessionTest, HiddenKeys) {
  struct Case {
    int f;
    char letter;
    bool ctrl;
    std::optional<LockMenuCommand> command;
  };
  const Case cases[] = {
      {1, 0, false, LockMenuCommand::HelpManual},         {2, 0, false, LockMenuCommand::Options},
      {3, 0, false, LockMenuCommand::Deployment},         {5, 0, false, LockMenuCommand::RefreshLayout},
      {6, 0, false, LockMenuCommand::EditLayout},         {11, 0, false, LockMenuCommand::MonitorOff},
      {12, 0, false, LockMenuCommand::Standby},           {0, 'A', true, LockMenuCommand::ChangeAwayMessage},
      {0, 'a', true, LockMenuCommand::ChangeAwayMessage}, {0, 'A', false, std::nullopt},
      {9, 0, false, LockMenuCommand::LayoutTitle},        {4, 0, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(HiddenKeyCommand(c.f, c.letter, c.ctrl), c.command) << c.f << c.letter;

  auto& session = Started();
  const auto mark = journal_.size();
  session.OnMenuCommand(LockMenuCommand::RefreshLayout);
  const auto after = Since(mark);
  EXPECT_NE(std::find(after.begin(), after.end(), "shell:ApplySlfLayout " + settings_.General.LayoutFile + " []"),
            after.end());
  // With UserAccessHelp, help opens without a password.
  settings_.Security.UserAccessHelp = true;  // the stored default: help for everyone
  session.OnMenuCommand(LockMenuCommand::HelpManual);
  EXPECT_EQ(journal_.back(), "shell:ShowHelp");
}

// Four right clicks 150 ms apart run no menu timer. The fifth, 150 ms later still, runs it once.
TEST_F(LockSessionTest, ThreeQuickRightClicksRunTheMenuTimer) {
  auto& session = Started();
  for (int i = 0; i < 4; ++i) {
    clock_.Advance(150);
    session.OnRightButton();
  }
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:RunMenuTimer"), 0);
  clock_.Advance(150);
  session.OnRightButton();
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:RunMenuTimer"), 1);
}

// The cursor starts at 10,20, so a move to the same point is no movement. With screenSaverExit,
// two real moves post shutdown only once. Without it they post nothing.
TEST_F(LockSessionTest, PointerMovementEndsTheLockOnlyWithScreenSaverExit) {
  for (const bool exitOnMove : {false, true}) {
    host_.posted.clear();
    settings_.Advanced.screenSaverExit = exitOnMove;
    shell_.cursor = {10, 20};
    auto& session = Started();
    session.OnPointerMoved(10, 20);  // where it was at the start: no movement
    EXPECT_TRUE(host_.posted.empty());
    session.OnPointerMoved(11, 20);
    session.OnPointerMoved(12, 20);
    EXPECT_EQ(host_.posted.size(), exitOnMove ? 1u : 0u) << "posted once";
    if (exitOnMove) EXPECT_TRUE(ConsoleHas("Mouse movement detected, shutting down."));
    session.ShutDown();
  }
}

// The bar's network button: suspend, then restore, each behind the password at the UserSuspendNetwork
// level; unlocked in place it asks nothing; a refusal changes nothing; the lock's end restores.
TEST_F(LockSessionTest, TheNetworkButtonSuspendsAndRestoresBehindThePassword) {
  // A real NetworkSuspension over a recording switch. Its record callback does nothing here.
  platform::RecordingNetworkSwitch net;
  NetworkSuspension suspension(net, diagnostics_, [](bool) {});
  network_ = &suspension;
  auto& session = Started();
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:ShowNetworkState available normal"), journal_.end());

  // Answers in order: suspend refused, suspend granted at level 2, then resume granted.
  // UserSuspendNetwork lowers the resume prompt to level 1.
  shell_.authorizeAnswers = {false, true, true};
  session.OnNetworkButton();
  EXPECT_TRUE(net.Calls().empty());
  EXPECT_EQ(shell_.prompts.back(), (std::pair<std::string, int>{"suspend network access", 2}));
  session.OnNetworkButton();
  EXPECT_EQ(net.Calls(), (std::vector<std::string>{"off"}));
  EXPECT_EQ(journal_.back(), "shell:ShowNetworkState available suspended");

  settings_.Security.UserSuspendNetwork = true;
  session.OnNetworkButton();
  EXPECT_EQ(shell_.prompts.back(), (std::pair<std::string, int>{"resume network access", 1}));
  EXPECT_EQ(net.Calls(), (std::vector<std::string>{"off", "on"}));
  EXPECT_EQ(journal_.back(), "shell:ShowNetworkState available normal");

  shell_.authorizeAnswers = {true};
  session.UnlockBrivak();  // unlocked in place: the button asks nothing
  const auto prompts = shell_.prompts.size();
  session.OnNetworkButton();
  EXPECT_EQ(shell_.prompts.size(), prompts);
  EXPECT_EQ(net.Calls(), (std::vector<std::string>{"off", "on", "off"}));

  // The lock's end restores the network left suspended by the unlocked-in-place toggle.
  session.ShutDown();
  EXPECT_EQ(net.Calls(), (std::vector<std::string>{"off", "on", "off", "on"}));
}

// Switching the console page asks at level 2 and logs a security event on refusal. With
// UserChangeConsole it asks nothing.
TEST_F(LockSessionTest, TheConsoleToggleNeedsAdminUnlessUsersMayChangeIt) {
  auto& session = Started();
  shell_.authorizeAnswers = {false, true};
  session.OnConsoleToggle();
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:SwitchConsolePage"), 0);
  EXPECT_EQ(host_.securityEvents, (std::vector<std::string>{"Bad credentials to change console mode."}));
  session.OnConsoleToggle();
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:SwitchConsolePage"), 1);
  EXPECT_EQ(shell_.prompts.back(), (std::pair<std::string, int>{"change console mode", 2}));

  settings_.Security.UserChangeConsole = true;
  const auto prompts = shell_.prompts.size();
  session.OnConsoleToggle();
  EXPECT_EQ(shell_.prompts.size(), prompts);
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:SwitchConsolePage"), 2);
}

// Clicking the idle label never ends the lock itself. It opens the Unlock & Exit prompt at level
// 1.
TEST_F(LockSessionTest, TheIdleLabelAsksForThePassword) {
  auto& session = Started();
  session.OnIdleLabelClicked();
  EXPECT_EQ(host_.closes, 0);
  EXPECT_EQ(shell_.prompts.back(), (std::pair<std::string, int>{"unlock && exit Brivak", 1}));
}

// The first pass has the panel hidden and the second shows it. After 61 s of fake time one status
// tick updates the panel only when shown, with the idle time as 1 min 1 sec.
TEST_F(LockSessionTest, StatusTickRefreshesThePanelOnlyWhenShown) {
  for (const bool shown : {false, true}) {
    shell_.panelUpdates.clear();
    settings_.General.showSysInfoPanel = shown;
    auto& session = Started();
    EXPECT_NE(std::find(journal_.begin(), journal_.end(), std::string("shell:SystemPanel ") + (shown ? "1" : "0")),
              journal_.end());
    clock_.Advance(61000);
    session.OnStatusTick();
    ASSERT_EQ(shell_.panelUpdates.size(), shown ? 1u : 0u);
    if (shown) {
      EXPECT_EQ(shell_.panelUpdates[0].idle, "Idle 1 min 1 sec");
      EXPECT_EQ(shell_.panelUpdates[0].clock, "10:02:02 am") << "after two advances of 61 s";
    }
    session.ShutDown();
  }
}

// With ScanForLayoutFileChanges, the first tick records the file's modification time. An unchanged
// time reloads nothing, and moving it 5 s ahead makes the next tick apply the layout once more.
TEST_F(LockSessionTest, ALayoutSavedDuringTheLockIsReloadedOnTheNextTick) {
  settings_.Advanced.ScanForLayoutFileChanges = true;
  auto& session = Started();
  session.OnStatusTick();  // records the stamp
  const auto count = [&] {
    return std::count(journal_.begin(), journal_.end(), "shell:ApplySlfLayout " + settings_.General.LayoutFile + " []");
  };
  const auto before = count();
  session.OnStatusTick();
  EXPECT_EQ(count(), before) << "unchanged";
  std::filesystem::last_write_time(settings_.General.LayoutFile,
                                   std::filesystem::last_write_time(settings_.General.LayoutFile) + std::chrono::seconds(5));
  session.OnStatusTick();
  EXPECT_EQ(count(), before + 1);
  EXPECT_TRUE(ConsoleHas("Refreshing layout..."));
  session.ShutDown();
  // Reloading replaces the layout's controls, so the end still frees them in one undo.
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:FreeCreatedControls"), 1) << "one undo for the layout";
}

}  // namespace
}  // namespace brivak::core

namespace brivak::core {
namespace {

// Mem and WriteLog lines into one journal beside the record's changes.
class NetworkJournalLog : public LogSink {
 public:
  explicit NetworkJournalLog(std::vector<std::string>& journal) : journal_(journal) {}
  void WriteLog(std::string_view text) override { journal_.push_back("log:" + std::string(text)); }
  void Mem(std::string_view text) override { journal_.push_back("mem:" + std::string(text)); }
  void LastMem(std::string_view text) override { journal_.push_back("lastmem:" + std::string(text)); }
  void Debug(std::string_view) override {}

 private:
  std::vector<std::string>& journal_;
};

// The record is written before the suspension is asked for and removed once a restore was accepted.
TEST(NetworkSuspensionTest, SuspendAndRestoreAreLoggedWhenAcceptedAndRecordedAroundTheRequests) {
  platform::RecordingNetworkSwitch network;
  std::vector<std::string> journal;
  NetworkJournalLog log(journal);
  NetworkSuspension suspension(network, log, [&](bool on) { journal.push_back(on ? "record" : "unrecord"); });
  suspension.ToggleNetwork(false);
  EXPECT_TRUE(suspension.NetworkWasTurnedOff());
  suspension.ToggleNetwork(true);
  EXPECT_FALSE(suspension.NetworkWasTurnedOff());
  EXPECT_EQ(network.Calls(), (std::vector<std::string>{"off", "on"}));
  EXPECT_EQ(journal, (std::vector<std::string>{"mem:Disabling Network Access...", "record",
                                               "log:Network access suspended", "mem:Restoring Network Access...",
                                               "log:Network access resumed", "unrecord"}));
}

// Refuse makes the switch reject the request. A restore then writes its failure to both the screen
// note and the log, and the record callback is never called, so the record stays.
TEST(NetworkSuspensionTest, ARefusedRequestIsLoggedAsAFailureAndKeepsTheRecord) {
  platform::RecordingNetworkSwitch network;
  network.Refuse("org.freedesktop.NetworkManager.PermissionDenied: no");
  std::vector<std::string> journal;
  NetworkJournalLog log(journal);
  NetworkSuspension suspension(network, log, [&](bool on) { journal.push_back(on ? "record" : "unrecord"); });
  suspension.ToggleNetwork(true);
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "mem:Restoring Network Access...",
                         "mem:Network access could not be resumed: org.freedesktop.NetworkManager.PermissionDenied: no",
                         "log:Network access could not be resumed: org.freedesktop.NetworkManager.PermissionDenied: no"}));
}

}  // namespace
}  // namespace brivak::core

namespace brivak::core {
namespace {

// The menu's power items: standby and hibernate ask with the UserStandby level, lock again first
// and then ask the host; "Monitor Off" logs and switches the monitors off.
TEST_F(LockSessionTest, PowerItemsLockFirstThenAskTheHost) {
  auto& session = Started();
  shell_.authorizeAnswers = {true, false};
  auto mark = journal_.size();
  session.OnMenuCommand(LockMenuCommand::Standby);
  auto after = Since(mark);
  EXPECT_EQ(shell_.prompts.back(), std::make_pair(std::string("put system in Standby"), 2));
  EXPECT_EQ(after.back(), "host:SystemStandby");
  EXPECT_EQ(LogCount("Brivak Locked"), 1) << "locked again first";

  mark = journal_.size();
  session.OnMenuCommand(LockMenuCommand::Hibernate);  // refused
  after = Since(mark);
  EXPECT_EQ(shell_.prompts.back(), std::make_pair(std::string("Hibernate system"), 2));
  EXPECT_EQ(std::find(after.begin(), after.end(), "host:SystemHibernate"), after.end());

  settings_.Security.UserStandby = true;
  shell_.authorizeAnswers = {true};
  session.OnMenuCommand(LockMenuCommand::Hibernate);
  EXPECT_EQ(shell_.prompts.back(), std::make_pair(std::string("Hibernate system"), 1));
  EXPECT_EQ(journal_.back(), "host:SystemHibernate");

  session.OnMenuCommand(LockMenuCommand::MonitorOff);
  EXPECT_EQ(journal_.back(), "host:MonitorOff");
  EXPECT_EQ(LogCount("Monitor turned off"), 1);
}

// --- Layouts menu, "-goto" and plug-ins ---

TEST_F(LockSessionTest, TheLayoutsMenuIsFilledAtTheStartAndTheShownLayoutChecked) {
  std::filesystem::create_directories(dir_.Folder() + "layouts/slf");
  std::ofstream(dir_.Folder() + "layouts/slf/b.ini") << "[Layout]\nTitle=B\n" << kMineLayout;
  std::ofstream(dir_.Folder() + "layouts/slf/a.slf") << "[Layout]\nTitle=A\n" << kMineLayout;
  Started();
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:SetLayoutsMenu 2+0"), journal_.end());
  EXPECT_EQ(shell_.layoutsMenu.slf.front().caption, "A (a.slf)");
  EXPECT_TRUE(ConsoleHas("Layouts directory not found (html)."));
  EXPECT_EQ(shell_.checkedLayout, settings_.General.LayoutFile);
}

// Choosing a layout asks at level 2. Granted, it sets mode and file, saves the settings, tells the
// host and applies the layout: mode 0 for an SLF file, mode 1 for an HTML page.
TEST_F(LockSessionTest, AChosenLayoutNeedsTheAdminLevelAndIsSavedAndApplied) {
  const std::string other = dir_.Folder() + "other.slf";
  std::ofstream(other) << "[Layout]\nTitle=Other\n" << kMineLayout;
  const std::string mine = settings_.General.LayoutFile;
  test::RecordingLayoutBrowser browser(journal_);
  browser_ = &browser;
  auto& session = Started();

  shell_.authorizeAnswers = {false};
  const int saves = host_.saves;
  session.OnLayoutChosen(other);
  EXPECT_EQ(shell_.prompts.back(), (std::pair<std::string, int>{"change layouts", 2}));
  EXPECT_EQ(settings_.General.LayoutFile, mine) << "refused: nothing changes";
  EXPECT_EQ(host_.saves, saves);

  shell_.authorizeAnswers = {true};
  auto mark = journal_.size();
  session.OnLayoutChosen(other);
  EXPECT_EQ(settings_.General.LayoutMode, 0);
  EXPECT_EQ(settings_.General.LayoutFile, other);
  EXPECT_EQ(host_.saves, saves + 1);
  Journal after = Since(mark);
  EXPECT_NE(std::find(after.begin(), after.end(), "host:SetLayout 0 " + other), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), "shell:ApplySlfLayout " + other + " []"), after.end());
  EXPECT_EQ(shell_.checkedLayout, other);

  // F9 names the layout shown.
  session.OnMenuCommand(LockMenuCommand::LayoutTitle);
  EXPECT_TRUE(ConsoleHas("Current Layout's title is Other (SLF)"));

  // A page: HTML mode, shown by the layout browser.
  shell_.authorizeAnswers = {true};
  mark = journal_.size();
  const std::string page = dir_.Folder() + "page.html";
  std::ofstream(page) << "<html><head><title>Page</title></head></html>";
  session.OnLayoutChosen(page);
  EXPECT_EQ(settings_.General.LayoutMode, 1);
  EXPECT_EQ(settings_.General.LayoutFile, page);
  after = Since(mark);
  EXPECT_NE(std::find(after.begin(), after.end(), "browser:ApplyHtmlLayout " + page), after.end());
  EXPECT_EQ(shell_.checkedLayout, page);
  session.OnMenuCommand(LockMenuCommand::LayoutTitle);
  EXPECT_TRUE(ConsoleHas("Current Layout's title is Page (HTML)"));

  // Unlocked in place nothing is asked; an ".mht" changes neither setting but is applied anew.
  shell_.authorizeAnswers = {true};
  session.UnlockBrivak();
  ASSERT_FALSE(session.BrivakLocked());
  const auto prompts = shell_.prompts.size();
  // Unlocked in place the choice asks nothing, and an .mht file leaves both settings as they were.
  session.OnLayoutChosen(dir_.Folder() + "x.mht");
  EXPECT_EQ(shell_.prompts.size(), prompts);
  EXPECT_EQ(settings_.General.LayoutFile, page);
  session_.reset();  // before the browser it uses
}

// A -goto file is shown for this lock in place of the configured layout without changing the
// setting, and F5 keeps showing it.
TEST_F(LockSessionTest, AGotoFileIsTheLayoutOfTheLockAndAnAddressGoesToTheLayoutBrowser) {
  const std::string lobby = dir_.Folder() + "lobby.slf";
  std::ofstream(lobby) << "[Layout]\nTitle=Lobby\n" << kMineLayout;
  const std::string mine = settings_.General.LayoutFile;
  values_.layOutToLoad = lobby;
  auto& session = Started();
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:ApplySlfLayout " + lobby + " []"),
            journal_.end());
  EXPECT_EQ(std::find(journal_.begin(), journal_.end(), "shell:ApplySlfLayout " + mine + " []"),
            journal_.end());
  EXPECT_EQ(settings_.General.LayoutFile, mine) << "the setting itself is kept";
  // F5 keeps it for this lock.
  auto mark = journal_.size();
  session.OnMenuCommand(LockMenuCommand::RefreshLayout);
  Journal after = Since(mark);
  EXPECT_NE(std::find(after.begin(), after.end(), "shell:ApplySlfLayout " + lobby + " []"), after.end());
  session.ShutDown();
  session_.reset();

  // An address goes to the layout browser over the configured page; with an SLF layout the lock
  // says it has nowhere to show it.
  journal_.clear();
  // An address cannot be shown by an SLF lock, so the configured layout is shown with a console
  // note.
  values_.layOutToLoad = "https://intranet.example/lock.html";
  Started().ShutDown();
  session_.reset();
  EXPECT_TRUE(
      ConsoleHas("-goto https://intranet.example/lock.html: an address is shown only in an HTML layout"));
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:ApplySlfLayout " + mine + " []"),
            journal_.end());

  test::RecordingLayoutBrowser browser(journal_);
  browser_ = &browser;
  const std::string page = dir_.Folder() + "page.html";
  std::ofstream(page) << "<html></html>";
  settings_.General.LayoutMode = 1;
  settings_.General.LayoutFile = page;
  journal_.clear();
  Started();
  // With an HTML layout, the address is loaded only after the configured page.
  const auto apply = std::find(journal_.begin(), journal_.end(), "browser:ApplyHtmlLayout " + page);
  const auto go =
      std::find(journal_.begin(), journal_.end(), "browser:GoTo https://intranet.example/lock.html");
  EXPECT_NE(go, journal_.end());
  EXPECT_LT(apply, go);
  session_.reset();  // before the browser it uses
}

TEST_F(LockSessionTest, PluginsAreStoppedBeforeAnSlfLoadAndAtTheEndOfTheLock) {
  platform::RecordingProcesses processes;
  const std::string folder = PluginFolder(dir_.Folder());
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "clock") << "#!/bin/sh\n";
  // The plug-in is an executable script in the plug-in folder. Owner permissions make it runnable.
  std::filesystem::permissions(folder + "clock", std::filesystem::perms::owner_all);
  int checks = 0;  // the 3-s checks after the stop requests
  // The scheduler callback counts only requests with the stop grace delay, that is, the checks
  // that follow each stop.
  Plugins plugins(PluginPorts{processes,
                              clock_,
                              diagnostics_,
                              folder,
                              [this] { return shell_.WindowId(); },
                              [&](std::chrono::milliseconds delay, std::function<void()>) {
                                if (delay == kPluginStopGrace) ++checks;
                              },
                              {}});
  plugins_ = &plugins;
  auto& session = Started();
  // The layout's PLUGIN section (drawn by the window) starts it.
  ASSERT_TRUE(plugins.StartInRect("clock", 1, 2, 3, 4).started);
  session.OnMenuCommand(LockMenuCommand::RefreshLayout);
  ASSERT_EQ(processes.Calls().size(), 2u);
  EXPECT_EQ(processes.Calls()[1].argv, (std::vector<std::string>{folder + "clock", "BRIVAK_STOP_PLUGIN"}));
  EXPECT_EQ(processes.Calls()[1].environment, std::vector<std::string>{"BRIVAK_LOCK_WINDOW=44040199"});

  ASSERT_TRUE(plugins.StartInRect("clock", 1, 2, 3, 4).started);
  // ShutDown stops the second start as call 3 and unloads every plug-in, so two stops give two
  // checks.
  session.ShutDown();
  ASSERT_EQ(processes.Calls().size(), 4u);
  EXPECT_EQ(processes.Calls()[3].argv, (std::vector<std::string>{folder + "clock", "BRIVAK_STOP_PLUGIN"}));
  EXPECT_TRUE(plugins.LoadedPlugins().empty());
  EXPECT_EQ(checks, 2) << "each stop is followed by the 3-s check";
  EXPECT_TRUE(ConsoleHas("Unloading plugins..."));
}

}  // namespace
}  // namespace brivak::core

namespace brivak::core {
namespace {

// OK in the options over a running lock: the bar, the system panel, the network suspension and the
// layout follow the changed settings at once; what did not change is not applied again.
TEST_F(LockSessionTest, ChangedOptionsTakeEffectOnTheRunningLock) {
  platform::RecordingNetworkSwitch net;
  NetworkSuspension suspension(net, diagnostics_, [](bool) {});
  network_ = &suspension;
  const std::string other = dir_.Folder() + "other.ini";
  std::ofstream(other) << kMineLayout;
  settings_.BrivakBar.color = "$00404040";
  settings_.General.showSysInfoPanel = true;
  auto& session = Started();
  EXPECT_NE(std::find(journal_.begin(), journal_.end(),
                      "shell:BarLook $00404040 " + settings_.BrivakBar.statusFont),
            journal_.end());

  journal_.clear();
  settings_.General.LayoutFile = other;
  settings_.BrivakBar.color = "$00C04020";
  settings_.BrivakBar.statusFont = ",Tahoma,12,B,clRed,1,";
  settings_.General.HideBrivakBar = true;
  settings_.General.showSysInfoPanel = false;
  settings_.Security.suspendNetwork = true;
  session.ApplyOptions();
  const auto has = [&](const std::string& entry) {
    return std::find(journal_.begin(), journal_.end(), entry) != journal_.end();
  };
  EXPECT_TRUE(has("shell:BarLook $00C04020 ,Tahoma,12,B,clRed,1, hidden"));
  EXPECT_TRUE(has("shell:SystemPanel 0"));
  EXPECT_TRUE(has("shell:ApplySlfLayout " + other + " []"));
  EXPECT_EQ(net.Calls(), (std::vector<std::string>{"off"}));

  // Nothing named anew: the layout stays; the suspension ends when the setting is turned off.
  journal_.clear();
  settings_.Security.suspendNetwork = false;
  session.ApplyOptions();
  EXPECT_FALSE(std::any_of(journal_.begin(), journal_.end(),
                           [](const std::string& e) { return e.starts_with("shell:ApplySlfLayout"); }));
  EXPECT_EQ(net.Calls(), (std::vector<std::string>{"off", "on"}));
  session.ShutDown();
  EXPECT_EQ(net.Calls(), (std::vector<std::string>{"off", "on"})) << "nothing left to restore";
}

// F5 shows the layout the settings name now: a page that is still the configured one is made anew,
// a page replaced by an SLF layout in the settings gives way to it.
TEST_F(LockSessionTest, F5ShowsTheLayoutTheSettingsNameNow) {
  const std::string page = dir_.Folder() + "page.html";
  std::ofstream(page) << "<html></html>";
  settings_.General.LayoutMode = 1;
  settings_.General.LayoutFile = page;
  test::RecordingLayoutBrowser browser(journal_);
  browser_ = &browser;
  auto& session = Started();
  journal_.clear();
  session.OnMenuCommand(LockMenuCommand::RefreshLayout);
  EXPECT_EQ(journal_, (Journal{"browser:ReloadHtmlLayout"}));

  const std::string slf = dir_.Folder() + "mine.ini";
  settings_.General.LayoutMode = 0;
  settings_.General.LayoutFile = slf;
  journal_.clear();
  session.OnMenuCommand(LockMenuCommand::RefreshLayout);
  EXPECT_NE(std::find(journal_.begin(), journal_.end(), "shell:ApplySlfLayout " + slf + " []"),
            journal_.end());
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "browser:ReloadHtmlLayout"), 0);
  session.ShutDown();
  session_.reset();  // before the browser it was given
}

// The user rights of the options: with a right an Unlock user may do it while locked, without it
// only the administrator; help with UserAccessHelp asks nothing, and a refusal is a security event.
TEST_F(LockSessionTest, UserRightsSetTheLevelThatIsAskedFor) {
  auto& session = Started();
  session.Dispatch({"remotemessage", "", {"adm", "s", "b", ""}});
  const std::string other = dir_.Folder() + "other.ini";
  std::ofstream(other) << kMineLayout;
  const struct {
    bool SecuritySettings::*right;
    std::function<void()> act;
    std::string activity;
  } cases[] = {
      {&SecuritySettings::UserChangeLayout, [&] { session.OnLayoutChosen(other); }, "change layouts"},
      {&SecuritySettings::UserViewMessages, [&] { session.OnMenuCommand(LockMenuCommand::ViewMessages); },
       "read messages"},
      {&SecuritySettings::UserChangeSS, [&] { session.OnScreenSaverChosen("/savers/deco"); },
       "change screensavers"},
  };
  for (const auto& c : cases) {
    for (const bool on : {false, true}) {
      settings_.Security.*c.right = on;
      shell_.authorizeAnswers = {false};
      c.act();
      ASSERT_FALSE(shell_.prompts.empty());
      EXPECT_EQ(shell_.prompts.back(), (std::pair<std::string, int>{c.activity, on ? 1 : 2}));
    }
  }

  // UserAccessHelp opens help without a prompt. Without it, help asks at level 2, logs a security
  // event on refusal and opens once granted.
  const auto prompts = shell_.prompts.size();
  settings_.Security.UserAccessHelp = true;
  session.OnMenuCommand(LockMenuCommand::HelpManual);
  EXPECT_EQ(journal_.back(), "shell:ShowHelp");
  EXPECT_EQ(shell_.prompts.size(), prompts) << "no password asked";
  settings_.Security.UserAccessHelp = false;
  journal_.clear();
  shell_.authorizeAnswers = {false};
  session.OnMenuCommand(LockMenuCommand::HelpManual);
  EXPECT_EQ(shell_.prompts.back(), (std::pair<std::string, int>{"view help file", 2}));
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "shell:ShowHelp"), 0);
  EXPECT_EQ(host_.securityEvents.back(), "Bad credentials to view help file.");
  shell_.authorizeAnswers = {true};
  session.OnMenuCommand(LockMenuCommand::HelpManual);
  EXPECT_EQ(journal_.back(), "shell:ShowHelp");
}

}  // namespace
}  // namespace brivak::core
