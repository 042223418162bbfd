/*
 * Drives the lock window, its bar and its menus through real Qt events, with every outside
 * dependency replaced by a recorder: session callbacks go to RecordingEvents, input grabs to a
 * recording guard, datagrams nowhere and settings to an in-memory registry. The fixture builds one
 * window per test over two monitors with a computer-name tag, and routes the options dialog, page
 * commands and screensaver list to members a test can change. Tests cover placement and covers,
 * grabs, broken, shipped and previewed layouts, mini-browser links, key routing, the menus, the
 * bar, message boxes, the plug-in error box, the countdown and closing. Several actions arrive
 * through queued events, so PumpUntil spins the event loop until a condition holds.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QToolButton>
#include <fstream>

#include "RecordingLog.h"
#include "common/UserList.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "platform/fake/RecordingInputGuard.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/core/remote/RemoteEvents.h"
#include "proj/core/lock/SystemPanel.h"
#include "proj/ui/lockscreen/BrivakBar.h"
#include "proj/ui/lockscreen/SlfPanel.h"
#include "proj/ui/lockscreen/TfrmMain.h"
#include "support/Disk.h"
#include "support/TempDir.h"

namespace brivak::ui {
namespace {

// The condition is checked before the deadline, so one that already holds returns at once;
// otherwise events are processed in 5 ms slices, and false comes back on timeout for the caller to
// ASSERT on.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The session's side, recorded; key decisions are the real ones.
class RecordingEvents : public core::LockEvents {
 public:
  void OnUnlockOk(const std::string& user, const std::string& password) override {
    calls.push_back("ok " + user + "/" + password);
  }
  void OnChangePassword() override { calls.push_back("changepassword"); }
  void OnLeaveMessage() override { calls.push_back("leavemessage"); }
  void UnlockBrivak() override { calls.push_back("unlockbrivak"); }
  void UnlockAndExit() override { calls.push_back("unlockandexit"); }
  // Records the question and answers with allowClose, which starts false, so by default the window
  // is refused its close.
  bool OnCloseQuery() override {
    calls.push_back("closequery");
    return allowClose;
  }
  // Records the key, then answers with the real DecideLockKey, so the window acts on a genuine
  // decision.
  core::KeyDecision OnLockKey(const core::KeyEvent& event) override {
    keys.push_back(event);
    return core::DecideLockKey(event, false);
  }
  void OnLockTimer() override { ++ticks; }
  void OnStatusTick() override { ++statusTicks; }
  void OnMenuCommand(core::LockMenuCommand command) override { commands.push_back(command); }
  void OnRightButton() override { ++rightButtons; }
  void OnPointerMoved(int, int) override { ++moves; }
  void OnMessageCountClicked() override { calls.push_back("messagecount"); }
  void OnIdleLabelClicked() override { calls.push_back("idlelabel"); }
  void OnConsoleToggle() override { calls.push_back("consoletoggle"); }
  void OnNetworkButton() override { calls.push_back("network"); }
  void OnLayoutChosen(const std::string& path) override { calls.push_back("layout " + path); }
  void OnScreenSaverChosen(const std::string& path) override { calls.push_back("saver " + path); }

  std::vector<core::LockMenuCommand> commands;
  int statusTicks = 0;
  int rightButtons = 0;
  int moves = 0;
  std::vector<std::string> calls;
  std::vector<core::KeyEvent> keys;
  bool allowClose = false;
  int ticks = 0;
};

// Discards every datagram, so the reporter can send without a network.
class NoDatagrams : public core::DatagramPort {
 public:
  void SendDatagram(const std::string&, const std::string&) override {}
};

class TfrmMainTest : public ::testing::Test {
 protected:
  // dir, log and registry are declared before settings, and datagrams before reporter, so each
  // initializer here uses members that are already built.
  TfrmMainTest()
      : settings(core::SettingsContext{registry, brivak::test::Disk(), log, dir.Folder(), dir.Folder(),
                                       "127.0.0.1", "/usr/lib"}),
        users(brivak::test::Disk(), dir.File("userlist.dat")),
        reporter(log, datagrams) {
    // The monitors callback reads the member on every call, so a test that reassigns monitors
    // before ShowLockScreen gets its own list.
    LockWindowPorts ports{log, clock, &guard, PasswordContext{settings, users, log, reporter}, dir.Folder(),
                          [this] { return monitors; }, [] { return 100; }};
    // Labels that contain %COMPUTERNAME% show "ws-07"; the shipped-layout test looks for that
    // text.
    ports.layoutCaptionTags = {{"%COMPUTERNAME%", "ws-07"}};
    // Whatever onOptions does runs while the dialog counts as open; when it is unset, the dialog
    // closes at once.
    ports.optionsDialog = [this](QWidget* over) {
      if (onOptions) onOptions(over);
    };
    ports.postPageCommand = [this](const std::string& word) { pageCommands.push_back(word); };
    ports.screenSavers = [this] { return savers; };
    window = std::make_unique<TfrmMain>(std::move(ports));
    window->SetEvents(&events);
  }
  // The events are detached before the window is destroyed, so its teardown sends nothing into the
  // recorder.
  ~TfrmMainTest() override {
    window->SetEvents(nullptr);
    window.reset();
  }

  // Overwrites layout.ini in the temporary folder; the ofstream is a temporary, so the file is
  // flushed and closed before the path is returned.
  std::string WriteLayout(const std::string& text) {
    const std::string path = dir.File("layout.ini");
    std::ofstream(path) << text;
    return path;
  }

  // sendEvent delivers the press and the release synchronously, so no event loop has to run for
  // the keys to arrive.
  void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
  }

  test::TempDir dir;
  std::vector<core::SaverMenuEntry> savers;  // what screensavers.dat lists
  std::function<void(QWidget*)> onOptions;  // what the options dialog does while it is open
  std::vector<std::string> pageCommands;    // posted by the mini-browser's links
  testing::RecordingLog log;
  platform::FakeClock clock;
  platform::MemoryRegistryStore registry;
  core::TBrivakSettings settings;
  UserList users;
  NoDatagrams datagrams;
  core::EventReporter reporter;
  platform::RecordingInputGuard guard;
  RecordingEvents events;
  // A primary 1280 x 1024 monitor at the origin, and a second one to its right.
  std::vector<core::MonitorInfo> monitors{{{0, 0, 1280, 1024}, true}, {{1280, 0, 1280, 1024}, false}};
  std::unique_ptr<TfrmMain> window;
};

TEST_F(TfrmMainTest, ShowLockScreenPlacesItOnThePrimaryMonitorAndFillScreenCoversTheOthers) {
  // The primary is listed second and sits at the origin; the other monitor lies to its left, at
  // negative x.
  monitors = {{{-1280, 0, 1280, 1024}, false}, {{0, 0, 1920, 1080}, true}};
  window->ShowLockScreen();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), QRect(0, 0, 1920, 1080));
  window->FillScreen();
  // One cover for the one monitor that is not primary, placed on that monitor's exact rectangle.
  ASSERT_EQ(window->Covers().Count(), 1u);
  EXPECT_EQ(window->Covers().Windows()[0]->geometry(), QRect(-1280, 0, 1280, 1024));
  EXPECT_TRUE(window->FollowingScreens());
  window->ReleaseCovers();
  EXPECT_EQ(window->Covers().Count(), 0u);
  EXPECT_FALSE(window->FollowingScreens());
}

TEST_F(TfrmMainTest, GrabsAreTakenOnTheLockWindowAndReleased) {
  window->ShowLockScreen();
  EXPECT_TRUE(window->TakeInputGrabs());
  ASSERT_FALSE(guard.Calls().empty());
  // The guard records the grab as taken on the lock window's own native id.
  EXPECT_EQ(guard.Calls()[0], "take " + std::to_string(window->winId()));
  window->ReleaseInputGrabs();
  EXPECT_EQ(guard.Calls().back(), "release");
}

TEST_F(TfrmMainTest, ABrokenLayoutStillShowsAnUnlockBoxAndItsOkReachesTheSession) {
  window->ShowLockScreen();
  // A layout file that does not exist still yields an unlock box, and the problem is logged.
  window->ApplySlfLayout(dir.File("missing.ini"), "Away");
  EXPECT_TRUE(window->Panel().HasUnlockBox());
  EXPECT_FALSE(log.mem.empty());  // the problem is reported on the console
  QLineEdit* password = window->Panel().PasswordEdit();
  ASSERT_NE(password, nullptr);
  password->setText(QStringLiteral("secret"));
  // Return with the text "\r" submits the box; the session gets "ok <user>/<password>", and only
  // the password part is checked.
  Press(password, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  ASSERT_FALSE(events.calls.empty());
  EXPECT_EQ(events.calls.back().substr(0, 3), "ok ");
  EXPECT_NE(events.calls.back().find("/secret"), std::string::npos);
}

// The shipped layout, drawn for 1280 x 1024, stays centred on a larger primary monitor, and its
// labels name the computer.
TEST_F(TfrmMainTest, TheShippedLayoutIsCentredOnTheMonitorAndNamesTheComputer) {
  const std::string layout = std::string(BRIVAK_SOURCE_DIR) + "/layouts/slf/simple.ini";
  // The offsets centre the 1280 x 1024 design: on 1920 x 1080 the shift is (1920-1280)/2 = 320 and
  // (1080-1024)/2 = 28.
  for (const auto& [monitor, offset] : {std::pair{QRect(0, 0, 1280, 1024), QPoint(0, 0)},
                                        std::pair{QRect(0, 0, 1920, 1080), QPoint(320, 28)}}) {
    monitors = {{{monitor.x(), monitor.y(), monitor.width(), monitor.height()}, true}};
    window->ShowLockScreen();
    window->ApplySlfLayout(layout, "Away");
    // The layout's box at (500, 515) moves by the offset, so on the larger monitor it sits at
    // (820, 543).
    EXPECT_EQ(window->Panel().PasswordEdit()->geometry(), QRect(QPoint(500, 515) + offset, QSize(200, 28)));
    bool named = false;
    for (auto* label : window->Panel().findChildren<QLabel*>()) {
      // Only a visible label whose text is exactly the tag's value counts.
      named = named || (!label->isHidden() && label->text() == "ws-07");
    }
    EXPECT_TRUE(named) << "the computer's name replaces %COMPUTERNAME%";
  }
}

// A layout clicked in the options dialog over the lock is drawn behind it; when the dialog closes
// the lock's own layout comes back through the session's refresh.
TEST_F(TfrmMainTest, ALayoutPreviewedFromTheOptionsGivesWayToTheLocksOwnWhenTheDialogCloses) {
  window->ShowLockScreen();
  // The lock's own layout puts the password box at (10, 20); the other layout puts it at (300,
  // 400).
  window->ApplySlfLayout(WriteLayout("[EXITPASSWORDBOX]\nleft=10\ntop=20\n"), "Away");
  const std::string other = dir.File("other.ini");
  std::ofstream(other) << "[EXITPASSWORDBOX]\nleft=300\ntop=400\n[AWAYMESSAGELABEL]\n";
  // The dialog is opened over the lock window; the HTML preview with true leaves the box where the
  // first preview put it.
  onOptions = [&](QWidget* over) {
    EXPECT_EQ(over, window.get());
    window->PreviewLayout(other, false);
    EXPECT_EQ(window->Panel().PasswordEdit()->pos(), QPoint(300, 400));
    window->PreviewLayout(dir.File("blue.html"), true);  // not drawn by this window
    EXPECT_EQ(window->Panel().PasswordEdit()->pos(), QPoint(300, 400));
  };
  window->RunOptionsDialog();
  // The preview leaves a log line that names the previewed file.
  EXPECT_NE(std::find(log.mem.begin(), log.mem.end(), "Preview Normal Layout: Loading " + other),
            log.mem.end());
  ASSERT_FALSE(events.commands.empty());
  // Once the dialog closes, RefreshLayout asks the session to bring back the lock's own layout.
  EXPECT_EQ(events.commands.back(), core::LockMenuCommand::RefreshLayout);

  // Without a preview nothing is reloaded.
  events.commands.clear();
  onOptions = nullptr;
  window->RunOptionsDialog();
  // With no preview during the dialog, no RefreshLayout is sent.
  EXPECT_TRUE(events.commands.empty());
}

// Without the browser engine the bar's mini-browser page says so, where the browser would be.
TEST_F(TfrmMainTest, WithoutTheEngineTheMiniBrowsersPageSaysItIsUnavailable) {
  window->SetMiniBrowserUnavailable(
      "The mini-browser is unavailable: the browser engine could not be loaded.");
  auto* page = window->findChild<QWidget*>(QStringLiteral("pageMiniBrowser"));
  ASSERT_NE(page, nullptr);
  auto* note = page->findChild<QLabel*>(QStringLiteral("lblMiniBrowserUnavailable"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text().toStdString(),
            "The mini-browser is unavailable: the browser engine could not be loaded.");
  // With the note shown there is no browser view, and MiniBrowserView returns null.
  EXPECT_EQ(window->MiniBrowserView(), nullptr);
}

// The mini-browser's links: page commands are posted, the help's contents open the help through
// the session, pages of this computer load, addresses elsewhere and passwords go nowhere.
TEST_F(TfrmMainTest, TheMiniBrowsersLinksPostTheirCommandsAndBrowseNowhereElse) {
  // A page command is not navigated to (false); its last path part, "leavemessage", is posted as a
  // command word and logged.
  EXPECT_FALSE(window->FollowMiniBrowserLink("http://127.0.0.1:8777/leavemessage"));
  EXPECT_EQ(pageCommands, std::vector<std::string>{"leavemessage"});
  EXPECT_EQ(log.mem.back(), "Request to leave message from HTML page");
  // A local file page is allowed to load.
  EXPECT_TRUE(window->FollowMiniBrowserLink("file:///tmp/page.html"));
  // An address outside this computer is refused, and the log says why.
  EXPECT_FALSE(window->FollowMiniBrowserLink("https://example.org/"));
  EXPECT_NE(log.mem.back().find("outside this computer"), std::string::npos) << log.mem.back();
  // A link that carries a password is refused, and the log line must not contain the password's
  // value.
  EXPECT_FALSE(window->FollowMiniBrowserLink("http://127.0.0.1:8777/unlock?s_password=x"));
  EXPECT_EQ(log.mem.back().find("s_password=x"), std::string::npos) << log.mem.back();
  // An HTML layout link ending in "#" is refused with a note that none is shown; no page command
  // was posted beyond the first.
  EXPECT_FALSE(window->FollowMiniBrowserLink("file:///tmp/layouts/html/blue.html#"));
  EXPECT_NE(log.mem.back().find("none is shown"), std::string::npos) << log.mem.back();
  EXPECT_EQ(pageCommands.size(), 1u);

  // The help link is refused as a navigation, and HelpManual reaches the session only through a
  // later event, so the list is still empty right after the call.
  EXPECT_FALSE(window->FollowMiniBrowserLink("file:///opt/brivak/htmlhelp/index.html#"));
  EXPECT_TRUE(events.commands.empty()) << "the help opens after the navigation was answered";
  ASSERT_TRUE(PumpUntil([&] { return !events.commands.empty(); }));
  EXPECT_EQ(events.commands.back(), core::LockMenuCommand::HelpManual);
}

TEST_F(TfrmMainTest, SystemKeysInTheUnlockBoxGoToTheKeyDecisionAndAreDropped) {
  window->ShowLockScreen();
  window->ApplySlfLayout(dir.File("missing.ini"), "");
  QLineEdit* password = window->Panel().PasswordEdit();
  // Cleared so that the typed "a" is the box's only text.
  password->clear();

  // Alt+Tab typed into the unlock box goes to OnLockKey with the Alt flag set.
  Press(password, Qt::Key_Tab, Qt::AltModifier);
  ASSERT_EQ(events.keys.size(), 1u);
  EXPECT_EQ(events.keys[0].key, core::LockKey::Tab);
  EXPECT_TRUE(events.keys[0].altHeld);

  // Alt+F4 asks the session for "Unlock & Exit" and goes no further; ordinary letters pass.
  Press(password, Qt::Key_F4, Qt::AltModifier);
  EXPECT_EQ(events.keys.back().key, core::LockKey::F4);
  Press(password, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  // An ordinary letter reaches the edit box as text.
  EXPECT_EQ(password->text(), QStringLiteral("a"));

  // F1 held with Alt: the emergency exit is reported with F1 held.
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::AltModifier);
  // Only a press is sent, with no release, so F1 is still held when the key is decided.
  QApplication::sendEvent(password, &f1);
  EXPECT_TRUE(events.keys.back().f1Held);
  EXPECT_TRUE(events.keys.back().altHeld);
}

TEST_F(TfrmMainTest, TheMenuButtonOpensTheMenuWhoseItemsReachTheSession) {
  window->ShowLockScreen();
  // The menu button is enabled only once the status timer has started.
  window->StartStatusTimer();  // the lock is ready: the button is enabled
  ASSERT_TRUE(window->Bar().MenuButton()->isEnabled());
  window->Bar().MenuButton()->click();
  // The menu opens through a queued event, so the test waits for it to become visible.
  ASSERT_TRUE(PumpUntil([&] { return window->LockMenu().isVisible(); }));
  QStringList captions;
  int disabled = 0;
  for (QAction* action : window->LockMenu().actions()) {
    if (action->isSeparator()) continue;
    captions << action->text();
    if (!action->isEnabled()) ++disabled;
  }
  // "&&" is Qt's escaped ampersand in action text, since a single "&" marks a mnemonic.
  EXPECT_EQ(captions, (QStringList{"Change Away Message", "View Messages", "ScreenSavers", "Layouts",
                                   "Edit this Layout's Code (F6)", "Power", "Options", "Brivak Logs", "Help",
                                   "Unlock Brivak", "Unlock && Exit"}));
  EXPECT_EQ(disabled, 0) << "every feature behind the menu is carried";
  // Each triggered action reaches the session as its command, in the order it was triggered.
  window->MenuAction(core::LockMenuCommand::UnlockBrivak)->trigger();
  window->MenuAction(core::LockMenuCommand::UnlockAndExit)->trigger();
  window->MenuAction(core::LockMenuCommand::ChangeAwayMessage)->trigger();
  EXPECT_EQ(events.commands, (std::vector<core::LockMenuCommand>{core::LockMenuCommand::UnlockBrivak,
                                                                 core::LockMenuCommand::UnlockAndExit,
                                                                 core::LockMenuCommand::ChangeAwayMessage}));
  // Hidden so the popup does not outlive the test.
  window->LockMenu().hide();
}

TEST_F(TfrmMainTest, ScreenSaversSubmenuListsTheSaversWhenItOpensAndStartsTheChosenOne) {
  window->ShowLockScreen();
  QMenu* sub = window->ScreenSaversMenu();
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isEnabled());
  // The list is set after the lock is shown; it is read only when the submenu is about to show.
  savers = {{"Blank Screen", "/usr/lib/xscreensaver/scrnsave.scr", "screensv0"},
            {"Deco", "/usr/libexec/xscreensaver/deco", "screensv1"}};
  emit sub->aboutToShow();
  ASSERT_EQ(sub->actions().size(), 2);
  EXPECT_EQ(sub->actions()[1]->text(), QStringLiteral("Deco"));
  // The third field becomes the action's object name, and the path becomes its tooltip.
  EXPECT_EQ(sub->actions()[1]->objectName(), QStringLiteral("screensv1"));
  EXPECT_EQ(sub->actions()[1]->toolTip(), QStringLiteral("/usr/libexec/xscreensaver/deco"));
  sub->actions()[1]->trigger();
  // The session decides whether the chooser may (UserChangeSS) and starts it.
  EXPECT_EQ(events.calls, std::vector<std::string>{"saver /usr/libexec/xscreensaver/deco"});
  // Read afresh: a list that changed since shows as it is now.
  savers.pop_back();
  // Rebuilding removes the earlier actions instead of adding to them, so one saver gives one
  // entry.
  emit sub->aboutToShow();
  EXPECT_EQ(sub->actions().size(), 1);
}

TEST_F(TfrmMainTest, LayoutsSubmenuShowsBothKindsAroundASeparatorChecksTheCurrentAndReportsTheChoice) {
  window->ShowLockScreen();
  QMenu* sub = window->LayoutsMenu();
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->isEnabled());
  core::LayoutsMenuEntries entries;
  entries.slf = {{"Simple (simple.ini)", "/d/layouts/slf/simple.ini"},
                 {"Zeta (zeta.slf)", "/d/layouts/slf/zeta.slf"}};
  entries.html = {{"Blue (blue.html)", "/d/layouts/html/blue.html"}};
  window->SetLayoutsMenu(entries);
  const QList<QAction*> actions = sub->actions();
  // Two SLF entries, a separator, then the one HTML entry: four actions.
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), "Simple (simple.ini)");
  // SLF entries are named layoutN and HTML entries layoutH.
  EXPECT_EQ(actions[0]->objectName(), "layoutN");
  EXPECT_EQ(actions[0]->toolTip(), "/d/layouts/slf/simple.ini");
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_EQ(actions[3]->text(), "Blue (blue.html)");
  EXPECT_EQ(actions[3]->objectName(), "layoutH");

  // Checking by path clears the previous check, even across the separator between the two kinds.
  window->CheckLayout("/d/layouts/slf/zeta.slf");
  EXPECT_FALSE(actions[0]->isChecked());
  EXPECT_TRUE(actions[1]->isChecked());
  window->CheckLayout("/d/layouts/html/blue.html");
  EXPECT_FALSE(actions[1]->isChecked());
  EXPECT_TRUE(actions[3]->isChecked());

  actions[3]->trigger();
  EXPECT_EQ(events.calls.back(), "layout /d/layouts/html/blue.html");
  // The menu is made anew at each lock, never doubled.
  window->SetLayoutsMenu(entries);
  // A second SetLayoutsMenu replaces the entries, so the count stays at four.
  EXPECT_EQ(sub->actions().size(), 4);
  EXPECT_NE(window->WindowId(), 0u);

  // F9 reaches the session as LayoutTitle through a queued event.
  Press(window.get(), Qt::Key_F9, Qt::NoModifier);
  ASSERT_TRUE(PumpUntil([&] { return !events.commands.empty(); }));
  EXPECT_EQ(events.commands.back(), core::LockMenuCommand::LayoutTitle);
}

TEST_F(TfrmMainTest, HiddenKeysOfThisBuildReachTheSessionAndTheOthersAreTaken) {
  window->ShowLockScreen();
  Press(window.get(), Qt::Key_F5, Qt::NoModifier);
  Press(window.get(), Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
  Press(window.get(), Qt::Key_F6, Qt::NoModifier);   // edit layout
  Press(window.get(), Qt::Key_F12, Qt::NoModifier);  // standby
  // The expected order matches the order of the presses: F5, Ctrl+A, F6, F12.
  ASSERT_TRUE(PumpUntil([&] { return events.commands.size() >= 4; }));
  // One more pass of the event loop, so a fifth queued command would show up and fail the
  // equality.
  QCoreApplication::processEvents();
  EXPECT_EQ(events.commands,
            (std::vector<core::LockMenuCommand>{
                core::LockMenuCommand::RefreshLayout, core::LockMenuCommand::ChangeAwayMessage,
                core::LockMenuCommand::EditLayout, core::LockMenuCommand::Standby}));
  // These keys are taken before OnLockKey, so none of them is recorded as a lock key.
  EXPECT_TRUE(events.keys.empty()) << "the keys went no further";
}

TEST_F(TfrmMainTest, TheBarSitsAtTheBottomInItsColourAndToggles) {
  window->ShowLockScreen();
  const BrivakBar& bar = window->Bar();
  // An 85-pixel bar on the 1024-pixel primary starts at y = 939.
  EXPECT_EQ(bar.geometry(), QRect(0, 1024 - 85, 1280, 85));
  EXPECT_EQ(bar.palette().color(QPalette::Window), QColor(48, 48, 48));
  window->Bar().ToggleCollapsed();
  // Collapsed, the bar is 6 high at y = 1018; tall, it is 340 high at y = 684; each toggle undoes
  // itself.
  EXPECT_EQ(window->Bar().geometry(), QRect(0, 1024 - 6, 1280, 6));
  window->Bar().ToggleCollapsed();
  window->Bar().ToggleTall();
  EXPECT_EQ(window->Bar().geometry(), QRect(0, 1024 - 340, 1280, 340));
  window->Bar().ToggleTall();
  EXPECT_EQ(window->Bar().BarHeight(), 85);
  // The panel at the right edge: 118 x 73, five pixels in.
  const QWidget* panel = window->Bar().findChild<QWidget*>(QStringLiteral("panSysInfo"));
  ASSERT_NE(panel, nullptr);
  // QRect::right() is x + width - 1, so 1274 leaves five free pixels at the right of the
  // 1280-pixel screen.
  EXPECT_EQ(panel->geometry().right(), 1280 - 5 - 1);
  EXPECT_EQ(panel->size(), QSize(118, 73));
}

// The five small buttons show pictures and say what they do; the network's and the console's
// follow their state.
TEST_F(TfrmMainTest, TheBarsSmallButtonsShowPicturesAndSayWhatTheyDo) {
  // A bar on its own, without a lock window, with black as its colour.
  BrivakBar bar(nullptr, Qt::black);
  for (const char* name : {"tbMinimize", "tbOptions", "tbNetwork", "tbConsole", "tbHelp"}) {
    const auto* button = bar.findChild<QToolButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_FALSE(button->icon().isNull()) << name;
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << name;
    EXPECT_FALSE(button->toolTip().isEmpty()) << name;
  }
  auto* network = bar.findChild<QToolButton*>(QStringLiteral("tbNetwork"));
  bar.SetNetworkState(true, false);
  // The rendered 18 x 18 image is compared before and after the network is marked suspended.
  const QImage normal = network->icon().pixmap(18, 18).toImage();
  bar.SetNetworkState(true, true);
  EXPECT_NE(network->icon().pixmap(18, 18).toImage(), normal) << "struck through while suspended";
  auto* console = bar.findChild<QToolButton*>(QStringLiteral("tbConsole"));
  // The console button's picture changes once the console page is shown.
  const QImage toConsole = console->icon().pixmap(18, 18).toImage();
  bar.ShowConsolePage(true);
  EXPECT_NE(console->icon().pixmap(18, 18).toImage(), toConsole) << "it shows the page it leads to";
}

// A machine without a battery gets no battery row, and the rows below move up into its place.
TEST_F(TfrmMainTest, TheBarsPanelHasNoBatteryRowWithoutABattery) {
  BrivakBar bar(nullptr, Qt::black);
  platform::BatteryFigures battery;  // no battery: 255
  bar.UpdateSystemPanel(core::SystemPanelRows(5, {}, battery, {}, 0));
  EXPECT_TRUE(bar.PanelLabel("lblBattery")->isHidden());
  // Without the battery row the time row sits at y = 26; with it, the time row moves down 12
  // pixels to 38.
  EXPECT_EQ(bar.PanelLabel("lblTime")->y(), 26);
  battery.percent = 64;
  bar.UpdateSystemPanel(core::SystemPanelRows(5, {}, battery, {}, 0));
  EXPECT_FALSE(bar.PanelLabel("lblBattery")->isHidden());
  EXPECT_EQ(bar.PanelLabel("lblBattery")->text(), QStringLiteral("64%"));
  EXPECT_EQ(bar.PanelLabel("lblTime")->y(), 38);
}

TEST_F(TfrmMainTest, TheBarsConsoleShowsTheConsoleAndIsEmptiedPastItsLimit) {
  BrivakBar bar(nullptr, Qt::black);
  bar.SetConsoleLines({"one", "two"});
  EXPECT_EQ(bar.ConsoleText(), QStringLiteral("one\ntwo"));
  // 2000 lines of 60 characters make 120,000 characters before the line breaks, past the 100,000
  // limit, so the console is emptied.
  std::vector<std::string> many(2000, std::string(60, 'x'));
  bar.SetConsoleLines(many);
  EXPECT_EQ(bar.ConsoleText(), QString()) << "past 100,000 characters";
}

TEST_F(TfrmMainTest, AWindowsKeyAloneOpensTheMenu) {
  window->ShowLockScreen();
  // The left Windows key pressed alone is decided as LeftWin, and the menu then opens through the
  // event loop.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Super_L, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &press);
  ASSERT_EQ(events.keys.size(), 1u);
  EXPECT_EQ(events.keys[0].key, core::LockKey::LeftWin);
  EXPECT_TRUE(PumpUntil([&] { return window->LockMenu().isVisible(); }));
  window->LockMenu().hide();
}

TEST_F(TfrmMainTest, AMessageDoesNotBlockAndANewOneReplacesIt) {
  window->ShowLockScreen();
  // The call returns at once, with the box left open.
  window->ShowMessageBox("Incorrect username/password. ", "Brivak",
                         core::MessageIcon::Stop);  // returns at once
  // A QPointer turns null when its object is deleted, so the test can wait for the first box to go
  // away.
  QPointer<QMessageBox> first = window->CurrentMessage();
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->text(), QStringLiteral("Incorrect username/password. "));
  EXPECT_EQ(first->windowTitle(), QStringLiteral("Brivak"));
  // The Stop icon is shown as QMessageBox::Critical.
  EXPECT_EQ(first->icon(), QMessageBox::Critical);
  window->ShowMessageBox("second", "Brivak", core::MessageIcon::Information);
  // The second box replaces the first, which goes away only after events have run.
  ASSERT_TRUE(PumpUntil([&] { return first.isNull(); }));
  ASSERT_NE(window->CurrentMessage(), nullptr);
  EXPECT_EQ(window->CurrentMessage()->text(), QStringLiteral("second"));
  // CloseWindow also removes the open message box.
  window->CloseWindow();
  EXPECT_TRUE(PumpUntil([&] { return window->CurrentMessage() == nullptr; }));
}

TEST_F(TfrmMainTest, ACloseRequestWhileLockedAsksTheSessionAndTheWindowStays) {
  window->ShowLockScreen();
  events.allowClose = false;
  // The session refuses, so close() returns false, the window stays, and the session is asked
  // exactly once.
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(events.calls, (std::vector<std::string>{"closequery"}));
}

// The red box of an HTML page's plug-in that did not start lies above the page, below the bar.
TEST_F(TfrmMainTest, APagesPluginErrorBoxShowsAboveThePageAndGoesWithTheLayout) {
  window->ShowLockScreen();
  // The page is a child of the lock window, set in as its page view.
  auto* page = new QWidget(window.get());
  window->SetPageView(page, {});
  page->show();
  window->ShowPluginError("Plugin Error #5");
  auto* box = window->findChild<QGroupBox*>(QStringLiteral("HtmlPluginError"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->title(), QStringLiteral("Plugin Error #5"));
  // The error box is placed at (10, 10) with a size of 100 x 100.
  EXPECT_EQ(box->geometry(), QRect(10, 10, 100, 100));
  window->SetPageView(page, {});  // the page is raised when it has painted: the box stays above it
  // Among siblings, a later child is drawn above an earlier one: the box lies above the page, and
  // the bar above the box.
  const QObjectList& order = window->children();
  EXPECT_GT(order.indexOf(box), order.indexOf(page));
  EXPECT_GT(order.indexOf(&window->Bar()), order.indexOf(box));

  window->ShowPluginError("Plugin Error #2");
  // A second error reuses the same box and only changes its title.
  EXPECT_EQ(window->findChildren<QGroupBox*>(QStringLiteral("HtmlPluginError")).size(), 1);
  EXPECT_EQ(box->title(), QStringLiteral("Plugin Error #2"));
  // An empty error text hides the box.
  window->ShowPluginError("");
  EXPECT_FALSE(box->isVisible());
  window->ShowPluginError("Plugin Error #2");
  // Applying an SLF layout hides the box.
  window->ApplySlfLayout(dir.File("missing.ini"), "Away");
  EXPECT_FALSE(box->isVisible()) << "an SLF layout shows its own boxes on its panel";
  // FreeCreatedControls deletes the box altogether.
  window->FreeCreatedControls();
  EXPECT_EQ(window->findChild<QGroupBox*>(QStringLiteral("HtmlPluginError")), nullptr);
  window->SetPageView(nullptr, {});
}

TEST_F(TfrmMainTest, CountdownLabelShowsAndHides) {
  window->ShowLockScreen();
  // The countdown label shows the given text and is hidden again by HideCountdown.
  window->ShowCountdown("299 seconds");
  EXPECT_TRUE(window->CountdownLabel().isVisible());
  EXPECT_EQ(window->CountdownLabel().text(), QStringLiteral("299 seconds"));
  window->HideCountdown();
  EXPECT_FALSE(window->CountdownLabel().isVisible());
}

TEST_F(TfrmMainTest, CloseWindowReleasesCoversAndGrabsAndSendsNoMoreEvents) {
  window->ShowLockScreen();
  window->FillScreen();
  window->TakeInputGrabs();
  ASSERT_EQ(window->Covers().Count(), 1u);
  // CloseWindow hides the window, drops the covers and releases the grabs.
  window->CloseWindow();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->Covers().Count(), 0u);
  EXPECT_EQ(guard.Calls().back(), "release");
  // Keys sent after the close no longer reach the session.
  Press(window.get(), Qt::Key_Tab, Qt::AltModifier);
  EXPECT_TRUE(events.keys.empty());
  // After CloseWindow, close() succeeds even though allowClose is still false.
  EXPECT_TRUE(window->close());  // the window may go now
}

}  // namespace
}  // namespace brivak::ui
