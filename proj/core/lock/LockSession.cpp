#include "proj/core/lock/LockSession.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/Stools.h"
#include "proj/core/layout/HtmlLayoutCopy.h"
#include "proj/core/layout/LayoutsMenu.h"
#include "proj/core/lock/LayoutEditing.h"
#include "proj/core/logs/LogFormat.h"
#include "proj/core/remote/RemoteEvents.h"
#include "proj/core/layout/SlfClockFormat.h"
#include "proj/core/lock/PasswordPrompts.h"
#include "proj/core/lock/SystemPanel.h"

namespace brivak::core {

namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The layout file's modification stamp; nullopt when it cannot be read.
std::optional<std::int64_t> ModificationStamp(const std::string& path) {
  std::error_code ec;
  const auto stamp = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return static_cast<std::int64_t>(stamp.time_since_epoch().count());
}

const char* TrueFalse(bool value) {
  return value ? "True" : "False";
}

// The product's web page ("Visit Brivak homepage").
constexpr const char* kHomepage = "https://brivak.example.org/";

bool ReadTextFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return true;
}

// The clock row of the system-information panel.
std::string FormatPanelClock(const platform::LocalTime& now) {
  return FormatSlfClock("h:nn:ss am/pm", now);
}

}  // namespace

template <typename F>
auto LockSession::Modal(F&& call) {
  struct Reset {
    bool& flag;
    bool before;
    ~Reset() { flag = before; }
  } reset{promptOpen_, promptOpen_};  // a modal call inside another leaves the outer one open
  promptOpen_ = true;
  return call();
}

LockSession::LockSession(LockSessionPorts ports, LockSessionValues values)
    : ports_(ports), values_(std::move(values)), rightClicks_(ports.clock) {
  if (!IsGotoAddress(values_.layOutToLoad)) gotoLayout_ = values_.layOutToLoad;
  ports_.panel.SetEvents(this);
  if (ports_.browser) ports_.browser->SetEvents(this);
}

LockSession::~LockSession() {
  if (ports_.browser) ports_.browser->SetEvents(nullptr);
  ports_.panel.SetEvents(nullptr);
}

bool LockSession::FormCreate() {
  auto& log = ports_.diagnostics;
  if (!ports_.settings.Security.passwordHash.empty()) return true;
  log.Mem("No password defined.");
  promptOpen_ = true;
  ports_.dialogs.RunFirstTimeDialog();
  promptOpen_ = false;
  if (!ports_.settings.Security.passwordHash.empty()) {
    SaveSettings();  // the new master password goes to the program's store at once
    return true;
  }
  // No password, no lock: a lock nobody could end.
  allowClose_ = true;
  ended_ = true;
  ports_.host.LockEnding();
  ports_.lockWindows.CloseWindow();
  ports_.host.CloseMainForm();
  return false;
}

void LockSession::Changed(std::string name, std::function<void()> undo) {
  undo_.emplace_back(std::move(name), std::move(undo));
}

std::vector<std::string> LockSession::PendingUndo() const {
  std::vector<std::string> names;
  for (const auto& entry : undo_) names.push_back(entry.first);
  return names;
}

void LockSession::Startup() {
  auto& log = ports_.diagnostics;
  const auto& settings = ports_.settings;
  const bool admin = values_.isAdmin;

  log.Debug("unMain.Startup;");
  log.Mem(admin ? "Brivak running with Admin privleges." : "Brivak does not have Admin privleges.");
  terminateApp_ = false;
  brivakReady_ = false;
  allowClose_ = false;
  startMs_ = ports_.clock.MonotonicMs();
  startLocal_ = ports_.clock.Local();
  ports_.lockWindows.ShowLockScreen();

  // The process list is read from /proc at each lookup: there is no process mapper to create.

  log.WriteLog("Brivak Started with command line parameters: " + values_.paramstring);
  log.Mem("Current User: " + values_.WinUsername + (admin ? " (Administrator)" : ""));
  log.Mem("Setting variables...");
  log.Debug("Initializing messages...");
  tml_ = TMessageList{};
  rightClicks_.Reset();
  lastMousePoint_ = ports_.lockWindows.CursorPosition();
  movementShutdownPosted_ = false;
  lastInputMs_ = startMs_;
  RegisterLayouts();

  // Applying the settings gives an empty away message the default; the picker comes once the
  // screens are covered and the input held.
  if (awayMessage_.empty()) awayMessage_ = settings.Messages.DefaultAwayMessage;

  // Every monitor covered and the input held before the layout loads: nothing of the desktop
  // shows while a page loads, and no other program gets a key meanwhile.
  log.Mem("Drawing the screen...");
  ports_.lockWindows.FillScreen();
  Changed("covers", [this] {
    ports_.diagnostics.Debug("SHUTDOWN: Freeing Blackout Pages");
    ports_.lockWindows.ReleaseCovers();
  });
  // `lock`: the keyboard and pointer grabs.
  ports_.lockWindows.TakeInputGrabs();
  Changed("input grabs", [this] {
    ports_.diagnostics.Debug("SHUTDOWN: Unlock...");
    ports_.lockWindows.ReleaseInputGrabs();
  });

  log.Mem("Applying settings...");
  ApplyLayout(true);
  ports_.panel.ShowNetworkState(ports_.network != nullptr, false);
  // A "-goto" address is loaded in the layout browser, over the configured page.
  if (IsGotoAddress(values_.layOutToLoad)) {
    if (HtmlShown()) {
      log.Debug("-goto " + values_.layOutToLoad);
      ports_.browser->GoTo(values_.layOutToLoad);
    } else {
      log.Mem("-goto " + values_.layOutToLoad +
              ": an address is shown only in an HTML layout; the lock shows an SLF layout.");
    }
  }
  SuspendNetworkIfAsked();
  // The layout started its plug-ins; they are stopped before the layout goes.
  Changed("plug-ins", [this] {
    ports_.diagnostics.Mem("Unloading plugins...");
    if (ports_.plugins) ports_.plugins->UnloadPlugins();
    ports_.diagnostics.LastMem("Done.");
  });

  ApplyTaskMgrTimer();

  if (settings.Security.MinimizeWindowsBeforeLock) {
    if (ports_.windows) {
      ports_.windows->MinimizeWindows();
    } else {
      log.Debug("MinimizeWindows: no window access on this desktop");
    }
  }

  // No taskbar to hide on this desktop: the covers lie above every panel while the lock lasts.
  log.Mem("Hiding Taskbar...");
  log.LastMem("not needed: the covers lie above every panel.");

  // AutoRun and AutoPlay, then the notifications: each original is in the record before it changes.
  if (DesktopPolicies* policies = ports_.policies) {
    policies->SetAutoRun(admin);
    Changed("autorun", [this] { ports_.policies->RestoreAutoRun(); });
    policies->DisableBalloonTips();
    Changed("balloon tips", [this] {
      ports_.diagnostics.Debug("SHUTDOWN: EnableBaloonTips..");
      ports_.policies->EnableBalloonTips();
    });
  }

  // Secure mode: the system's entries (task manager, workstation lock, password change, log-off,
  // shut-down) are taken away where the desktop has them, their originals recorded first, and a
  // task manager that shows up is closed.
  if (values_.secure) {
    if (!admin) {
      log.Mem("Skipping: DisableTaskManager (not admin)");
    } else {
      if (DesktopPolicies* policies = ports_.policies) {
        policies->DisableSystemEntries();
        Changed("system entries", [this] { ports_.policies->EnableSystemEntries(); });
      }
      if (ports_.windows) {
        ports_.windows->DisableTaskManager();
        Changed("task manager", [this] {
          ports_.diagnostics.Debug("SHUTDOWN: EnableTaskManager..");
          ports_.windows->EnableTaskManager();
        });
      }
    }
  }

  brivakLocked_ = true;
  ports_.panel.SetLockedLook(true);

  if (settings.Logging.LogBrivakStart) {
    log.WriteLog("Brivak 3.1 started by " + values_.WinUsername + " (" + values_.startMethod + ")");
  }
  if (values_.secure) log.Mem("Applying window positions...");
  log.Mem("Setting foreground window...");
  ports_.lockWindows.BringToFront();

  ports_.panel.ShowSystemPanel(settings.General.showSysInfoPanel);
  ports_.panel.StartStatusTimer();
  ports_.panel.ApplyBarLook(
      BarLook{settings.BrivakBar.color, settings.BrivakBar.statusFont, settings.General.HideBrivakBar});
  Changed("status timer", [this] { ports_.panel.StopStatusTimer(); });
  // No hook is set: the pointer grab taken with the covers is what holds the pointer.
  log.Mem("Setting mouse hook...");
  log.LastMem("none: the pointer grab holds the pointer.");

  brivakReady_ = true;
  log.Mem("Double-click this gray area to hide Brivak taskbar");
  // The key that opens the layout editor (F11 turns the monitors off), promised only when it exists.
  if (LockFeatureAvailable(LockFeature::LayoutEditor))
    log.Mem("Hit F6 to edit the current layout source code");
  log.Mem("Hit F10 to modify Weather Maps");
  log.Mem("Hit the Windows key or F5 to bring up the Brivak menu");
  log.Debug("Brivak Ready:  Startup was " + std::to_string(ports_.clock.MonotonicMs() - startMs_) + " ms");
  if (settings.Security.UseWinLockStartup) LockWorkStation();
  if (ports_.plugins && !ports_.plugins->LoadedPlugins().empty()) {
    log.Debug("more than 1 plugin!");
    ports_.lockWindows.BringToFront();  // the keyboard comes back from the plug-ins' windows
  }

  // Nothing of the desktop shows and no other window gets input while the picker waits.
  PromptForAwayMessage();
  FocusBox();
  log.Debug("End of unMain.Startup.");
}

void LockSession::PromptForAwayMessage() {
  const auto& messages = ports_.settings.Messages;
  if (!messages.promptForAwayMsg || values_.noprompt) {
    awayMessage_ = messages.DefaultAwayMessage;
    return;
  }
  ports_.diagnostics.Mem("Prompting for Away Message..");
  AwayPickerRequest request{awayMessage_, messages.DefaultAwayMessage,
                            ParseAwayPresets(SplitAwayMessages(messages.awayMessages)),
                            messages.secsBeforeDefaultMsg, true};
  awayMessage_ = Modal([&] { return ports_.dialogs.RunAwayPicker(request); });
  if (ended_) return;
  ports_.panel.SetAwayMessage(awayMessage_);
  // An HTML layout shows the message through its tag: the page is made anew.
  if (HtmlShown()) ports_.browser->ReloadHtmlLayout();
}

// `BrivakSettingsApply` for the layout: an SLF layout is applied by the shell, an HTML layout by
// the layout browser; when the browser cannot show it the SLF fallback is used, so the lock always
// has an unlock box.
void LockSession::ApplyLayout(bool first) {
  auto& log = ports_.diagnostics;
  const std::string fallback = values_.appData + kFallbackSlfLayout;
  const auto& general = ports_.settings.General;
  // A "-goto" file takes the configured layout's place for this lock.
  const LockLayout layout = LayoutForLock(general, gotoLayout_);
  std::string path = layout.path;
  if (first && !layoutUndo_) {
    layoutUndo_ = true;
    // The copies go with the page; the SLF controls of a fallback go too.
    Changed("layout", [this] {
      if (ports_.browser) {
        ports_.diagnostics.Debug("SHUTDOWN: Deleting temporary files...");
        ports_.browser->CloseLayout();
        ports_.browser->DeleteTemporaryFiles();
      }
      ports_.diagnostics.Debug("SHUTDOWN: Freeing Created Controls");
      ports_.panel.FreeCreatedControls();
    });
  }
  if (layout.html) {
    if (!FileExists(path)) {
      log.Mem("*** Layout file not found: " + path);
      const std::string html = values_.appData + kFallbackHtmlLayout;
      if (general.LayoutMode == 1 && FileExists(html)) {
        log.Mem("Reverting to morvaneblue.html");
        path = html;
      }
    }
    if (FileExists(path) && ports_.browser) {
      log.Mem("Loading HTML layout: " + path);
      if (ports_.browser->ApplyHtmlLayout(path)) {
        layoutPath_ = path;
        ports_.panel.CheckLayout(path);
        return;
      }
    }
    log.Mem("Reverting to simple.ini");
    path = fallback;
  } else if (!FileExists(path)) {
    log.Mem("*** Layout file not found: " + path);
    log.Mem("Reverting to simple.ini");
    path = fallback;
  } else if (IsHtmlLayoutName(path)) {
    // A page read as an SLF layout would show no unlock box.
    log.Mem("*** Not an SLF layout: " + path);
    log.Mem("Reverting to simple.ini");
    path = fallback;
  } else if (path != fallback) {
    // A layout without a password box (or one the loader rejects) would leave no way to unlock.
    std::string source;
    const std::optional<std::string> why =
        ReadTextFile(path, source) ? SlfSourceProblem(source) : std::optional<std::string>("cannot be read");
    if (why) {
      log.Mem("*** Layout " + path + " cannot be shown: " + *why);
      log.Mem("Reverting to simple.ini");
      path = fallback;
    }
  }
  ShowSlfLayout(path);
}

// --- The layout editor ---

void LockSession::EditLayout() {
  auto& log = ports_.diagnostics;
  log.Debug(":editlayoutCode (f6)");
  if (!Authorize("edit layout code", kLevelAdmin) || ended_) {
    if (!ended_) FocusBox();
    return;
  }
  log.Mem("Modify this layout (F6)");
  const LockLayout wanted = LayoutForLock(ports_.settings.General, gotoLayout_);
  const std::string path = LayoutFileToEdit(wanted, layoutPath_, FileExists(wanted.path));
  const LayoutEditorKind editor =
      ChooseLayoutEditor(brivakLocked_, ports_.settings.General.alwaysUseCodeEditor, KindOfLayout(path));
  if (editor == LayoutEditorKind::Program) {
    log.Debug("modify with internal editor");
    EditLayoutInProgram(path);
  } else {
    log.Debug("modify with shell");
    log.WriteLog("Current layout modify: " + path);
    if (!ports_.dialogs.OpenDocument(path)) log.Mem("Cannot open " + path);
  }
  if (!ended_) FocusBox();
}

void LockSession::EditLayoutInProgram(const std::string& path) {
  auto& log = ports_.diagnostics;
  std::string source;
  if (!ReadTextFile(path, source)) {
    log.Mem("Cannot read " + path);
    return;
  }
  // No remote command or second prompt while the editor is open; a lock's end cancels it.
  const std::optional<std::string> edited =
      Modal([&] { return ports_.dialogs.RunLayoutEditor(path, source); });
  if (ended_ || dialogsCancelled_) return;
  std::string writeError;
  if (edited) {
    writeError =
        ports_.files ? ports_.files->ReplaceFile(path, *edited).error : "no file access in this build";
  }
  const LayoutEditResult result =
      DecideAfterEdit(KindOfLayout(path), edited.has_value(), writeError, edited.value_or(std::string()));
  switch (result.outcome) {
    case LayoutEditOutcome::Unchanged:
      return;
    case LayoutEditOutcome::NotSaved:
      log.Mem("*** Layout " + path + " not saved: " + result.why);
      ports_.dialogs.ShowMessageBox("The layout was not saved: " + result.why, "Edit Layout",
                                MessageIcon::Warning);
      return;
    case LayoutEditOutcome::Fallback:
    case LayoutEditOutcome::Reload:
      log.Mem("Layout saved: " + path);
      layoutStamp_.reset();  // our own change, not one for the scan to report again
      // Applied anew; an SLF layout that cannot be shown gives way to the fallback there, with why.
      if (HtmlShown() && path == layoutPath_) {
        RefreshLayout();
      } else {
        ApplyLayout(false);
      }
      return;
  }
}

void LockSession::ShowSlfLayout(const std::string& path) {
  if (ports_.browser) ports_.browser->CloseLayout();
  // An SLF load stops the plug-ins of the layout before; its PLUGIN sections start them anew.
  if (ports_.plugins) ports_.plugins->UnloadPlugins();
  ports_.panel.ApplySlfLayout(path, awayMessage_);
  ports_.panel.SetMessageCount(tml_.Count());
  layoutPath_ = path;
  ports_.panel.CheckLayout(path);
}

bool LockSession::HtmlShown() const {
  return ports_.browser != nullptr && ports_.browser->Showing();
}

void LockSession::FocusBox() {
  if (HtmlShown()) {
    ports_.browser->FocusBox();
  } else {
    ports_.panel.FocusBox();
  }
}

// --- The layout browser's events ---

HtmlPageFacts LockSession::PageFacts() {
  HtmlPageFacts facts;
  facts.awayMessage = awayMessage_;
  facts.messageCount = tml_.Count();
  facts.status = shuttingdown_ ? "Unlocking" : brivakLocked_ ? "Locked" : "Unlocked";
  facts.lockUptimeSeconds = (ports_.clock.MonotonicMs() - startMs_) / 1000;
  facts.lockStart = startLocal_;
  return facts;
}

// The lock stays: the SLF fallback takes the page's place, and the user learns why.
void LockSession::OnHtmlLayoutFailed(const std::string& why) {
  if (ended_) return;
  const std::string fallback = values_.appData + kFallbackSlfLayout;
  const std::string line = "The HTML layout cannot be shown (" + why + "); showing " + fallback;
  ports_.diagnostics.Mem(line);
  ports_.diagnostics.WriteLog(line);
  ShowSlfLayout(fallback);
  if (!promptOpen_) ports_.panel.FocusBox();
}

void LockSession::OnPluginError(const std::string& caption) {
  if (!ended_) ports_.panel.ShowPluginError(caption);
}

void LockSession::PostPageCommand(const std::string& word) {
  if (ended_) return;
  ports_.diagnostics.Mem(word);
  ports_.host.PostCommand(LockCommand{word, {}, {}});
}

void LockSession::OnBrowserRightClick() {
  OnRightButton();
}

void LockSession::OnLeavingLayout() {
  if (ports_.plugins) ports_.plugins->UnloadPlugins();
}

void LockSession::ShutDown() {
  if (ended_) return;  // runs once; also a call from an event pumped inside it
  ended_ = true;
  shuttingdown_ = true;
  auto& log = ports_.diagnostics;
  const auto& settings = ports_.settings;

  log.Debug("Shutdown! Params: " + values_.paramstring);
  countdown_.Stop();
  log.TrayConsole().savedebugdump();

  if (settings.Logging.LogBrivakExit) {
    log.Debug("******* Brivak Shutdown ***********");
    log.WriteLog("Brivak Shutdown");
    log.WriteLog("");
    log.Debug("&");
  }
  ports_.host.LockEnding();

  // Visitor notes of this lock, shown while the screen is still covered; the end waits for the
  // reader to close.
  if (!tml_.Empty()) {
    log.Debug("SHUTDOWN: Show Messages");
    Modal([this] { ports_.dialogs.ShowMessages(tml_); });
  }

  // Every change of Startup, undone last to first.
  while (!undo_.empty()) {
    auto undo = std::move(undo_.back().second);
    undo_.pop_back();
    undo();
  }

  if (values_.INI_MODE) {
    log.Debug("Not writing INI settings to registry.");
  } else {
    log.Mem("Writing Startup Data...");
    try {
      ports_.host.WriteStartupData();
      log.LastMem("Done.");
    } catch (const std::exception&) {
      log.LastMem("Exception while writing Startup Data!");
    }
  }

  log.Mem("Freeing resources...");
  allowClose_ = true;
  log.Debug("Freeing MsgList");
  tml_ = TMessageList{};
  log.Debug("SHUTDOWN: frmMain.CloseMainForm;");
  log.TrayConsole().savedebugdump();
  SaveSettings();

  if (values_.runoncekey) {
    log.Debug("run restartBrivakt3.exe and terminate");
    log.Debug("The restart program has no meaning on this system: not started; the program ends.");
    terminateApp_ = true;
  }
  if (values_.killOnClose) terminateApp_ = true;
  if (terminateApp_) ports_.host.TerminateApp();

  shuttingdown_ = false;
  log.TrayConsole().savedebugdump();
  ports_.lockWindows.CloseWindow();
  ports_.host.CloseMainForm();
}

void LockSession::Dispatch(const LockCommand& command) {
  auto& log = ports_.diagnostics;
  if (!AcceptsCommands()) {
    log.Debug("NextCommand ignored (lock not ready): " + command.word);
    return;
  }
  const std::string& word = command.word;
  log.Debug("NextCommand: " + word);
  if (word == "leavemessage") LeaveAMessage();
  if (word == "remotemessage") AddRemoteMessage(command.message);
  if (word == "options") {
    if (Authorize("change Options", kLevelAdmin)) {
      if (!ended_) Modal([this] { ports_.dialogs.RunOptionsDialog(); });
    } else if (!dialogsCancelled_) {
      ports_.host.SecurityEvent(security_event::kBadPasswordOptions);
    }
    FocusBox();
  }
  if (word == "readmessages") ViewMessages();
  if (word == "changeawaymessage") ChangeAwayMessage();
  if (word == "logs") {
    const int level = ports_.settings.Security.UserViewLogs ? kLevelUnlock : kLevelAdmin;
    if (Authorize("view Logs", level)) {
      if (!ended_) Modal([this] { ports_.dialogs.RunLogViewer(); });
    } else if (!dialogsCancelled_) {
      ports_.host.SecurityEvent(security_event::kBadPasswordViewLogs);
    }
  }
  if (word == "focus") {
    log.Mem("setfocus");
    ports_.lockWindows.BringToFront();
    FocusBox();
  }
  if (word == "shutdown") ShutDown();
  if (word == "terminate") {
    terminateApp_ = true;
    ShutDown();
    return;
  }
  if (word == "badpass" && !ended_) {
    ports_.host.SecurityEvent(security_event::IncorrectUsernamePasswordFor(command.user));
    if (command.origin == GuessOrigin::kRemote) {
      // Another host guessing: counted here and reported to the master, never a box over the lock.
      ++remoteRefusals_;
      log.Mem("Refused remote unlock from " + command.address + " (" + std::to_string(remoteRefusals_) +
              " this lock)");
      return;
    }
    // Said in the form the password was typed into: no box over the lock.
    RefusedHere(command.user, command.waitSeconds, true);
  }
}

void LockSession::RunExportDialog(const std::string& mountPoint) {
  if (ended_) return;
  Modal([&] { ports_.dialogs.RunExportDialog(mountPoint); });
}

void LockSession::CloseDialogs() {
  if (!promptOpen_ || ended_) return;
  dialogsCancelled_ = true;  // a prompt closed this way is no refused password
  ports_.dialogs.CancelDialogs();
}

void LockSession::RefusedHere(const std::string& user, int waitSeconds, bool clearPassword) {
  const int count = localRefusal_ ? localRefusal_->count + 1 : 1;
  localRefusal_ = UnlockRefusal{user, waitSeconds, count};
  refusalWaitEndsMs_ = waitSeconds > 0 ? ports_.clock.MonotonicMs() + std::int64_t{waitSeconds} * 1000 : 0;
  ShowUnlockMessage(UnlockRefusalText(ports_.settings.Security.MultiUser, waitSeconds), clearPassword);
}

void LockSession::ShowUnlockMessage(const std::string& text, bool clearPassword) {
  if (HtmlShown()) {
    ports_.browser->ShowUnlockMessage(text, clearPassword);
  } else {
    ports_.panel.ShowUnlockMessage(text);
  }
}

bool LockSession::Authorize(const std::string& activity, int level) {
  // Only a lock that finished its start and was unlocked in place lets every request pass.
  if (brivakReady_ && !brivakLocked_) return true;
  if (promptOpen_ || ended_) return false;  // one prompt at a time
  promptOpen_ = true;
  const bool granted = ports_.dialogs.Authorize(activity, level);
  promptOpen_ = false;
  return granted;
}

bool LockSession::Confirm(const std::string& text, const std::string& caption, MessageIcon icon) {
  if (promptOpen_ || ended_) return false;
  promptOpen_ = true;
  const bool ok = ports_.dialogs.Confirm(text, caption, icon);
  promptOpen_ = false;
  return ok;
}

void LockSession::UnlockBrivak() {
  if (ended_ || !brivakReady_) return;
  if (!Authorize("unlock Brivak", kLevelAdmin)) return;
  if (ended_) return;
  brivakLocked_ = false;
  ports_.panel.SetLockedLook(false);
  ports_.diagnostics.WriteLog("Brivak Unlocked");
  const bool wasRunning = countdown_.Running();
  countdown_.Start();  // a second start leaves a running count where it stands
  if (!wasRunning) ports_.panel.ShowCountdown(countdown_.Label());
  ports_.diagnostics.Mem("Brivak Unlocked.");
}

void LockSession::LockBrivak() {
  if (ended_) return;
  ports_.panel.SetLockedLook(true);
  brivakLocked_ = true;
  ports_.diagnostics.WriteLog("Brivak Locked");
  countdown_.Stop();
  ports_.panel.HideCountdown();
}

void LockSession::OnLockTimer() {
  if (ended_) return;
  if (refusalWaitEndsMs_ > 0) {
    const std::int64_t leftMs = refusalWaitEndsMs_ - ports_.clock.MonotonicMs();
    const int left = leftMs > 0 ? static_cast<int>((leftMs + 999) / 1000) : 0;
    if (left == 0) refusalWaitEndsMs_ = 0;
    ShowUnlockMessage(UnlockRefusalText(ports_.settings.Security.MultiUser, left), false);
  }
  switch (countdown_.Tick()) {
    case RelockCountdown::TickResult::Idle:
      return;
    case RelockCountdown::TickResult::Counting:
      ports_.panel.ShowCountdown(countdown_.Label());
      return;
    case RelockCountdown::TickResult::Relock:
      LockBrivak();
      ports_.diagnostics.Mem("Brivak Locked.");
      return;
  }
}

void LockSession::UnlockAndExit() {
  if (ended_ || promptOpen_) return;
  // A lock still starting counts as locked: nothing ends it without a password.
  if (brivakLocked_ || !brivakReady_) {
    ports_.diagnostics.WriteLog("Request to Unlock & Exit");
    if (Authorize("unlock && exit Brivak", kLevelUnlock)) {
      ports_.host.PostCommand(LockCommand{"shutdown", {}, {}});
    } else if (!ended_) {
      FocusBox();
    }
  } else {
    ShutDown();
  }
}

bool LockSession::OnCloseQuery() {
  auto& log = ports_.diagnostics;
  const bool answer = allowClose_;
  log.Debug(std::string("Close Query...AllowClose=") + TrueFalse(answer));
  log.Debug(answer ? "TRUE" : "FALSE");
  if (!answer) UnlockAndExit();
  return answer;
}

KeyDecision LockSession::OnLockKey(const KeyEvent& event) {
  lastInputMs_ = ports_.clock.MonotonicMs();
  const KeyDecision decision = DecideLockKey(event, ports_.settings.General.HideBrivakBar);
  if (decision.drop) ports_.diagnostics.Mem(kSystemKeysInterceptedLine);
  if (decision.unlockAndExit) UnlockAndExit();
  return decision;
}

void LockSession::OnUnlockOk(const std::string& user, const std::string& password) {
  if (ended_) return;
  auto& log = ports_.diagnostics;
  const auto& security = ports_.settings.Security;
  const auto& logging = ports_.settings.Logging;
  log.Debug("tbExitOK clicked, unlock requested");
  // Every guess at the box goes through the program's one throttle; while the account's key is
  // held back the password is not checked and the box says how long to wait.
  const std::string account = GuessAccount(security.MultiUser, user);
  if (!security.MultiUser) {
    const KeyboardGuess guess = CheckAtKeyboard(
        ports_.guesses, account, [&] { return Authenticate(password, security.passwordHash); });
    if (guess.accepted) {
      ports_.host.PostCommand(LockCommand{"shutdown", {}, {}});
      return;
    }
    if (!guess.checked) {
      log.Mem(WaitBeforeNextTry(guess.waitSeconds));
      RefusedHere(user, guess.waitSeconds);
      ports_.panel.ClearPassword();
      ports_.panel.FocusBox();
      return;
    }
    ports_.host.SecurityEvent(security_event::kIncorrectPasswordEntered);
    // Never the password typed: a near miss tells too much.
    if (logging.LogBadPasswords) log.WriteLog("Bad Password entered to exit Brivak: " + user);
    RefusedHere(user, guess.waitSeconds);
    ports_.panel.ClearPassword();
    ports_.panel.FocusBox();
    return;
  }
  int level = kLevelBadPassword;
  const KeyboardGuess guess = CheckAtKeyboard(ports_.guesses, account, [&] {
    level = Authenticate(ports_.users, user, password, log,
                         AuthLogging{logging.LogBadPasswords, logging.LogUserWhoUnlocked});
    return level >= kLevelUnlock;
  });
  if (!guess.checked) {
    log.Mem(WaitBeforeNextTry(guess.waitSeconds));
    RefusedHere(user, guess.waitSeconds);
    ports_.panel.ClearPassword();
    ports_.panel.FocusBox();
    return;
  }
  if (level >= kLevelUnlock) {
    if (logging.LogUserWhoUnlocked) log.WriteLog("User " + user + " unlocked Brivak to exit.");
    ports_.host.PostCommand(LockCommand{"shutdown", {}, {}});
    return;
  }
  log.Mem("Bad password entered while unlocking (multiuser)");
  ports_.host.SecurityEvent(security_event::kIncorrectPasswordEntered);
  if (logging.LogBadPasswords) log.WriteLog("Bad Username/Password entered to exit Brivak: " + user);
  RefusedHere(user, guess.waitSeconds);
  ports_.panel.ClearBoth();
  ports_.panel.FocusBox();
}

void LockSession::OnChangePassword() {
  if (ended_ || promptOpen_) return;
  promptOpen_ = true;
  const bool changed = ports_.dialogs.RunChangePasswordDialog();
  promptOpen_ = false;
  if (changed) SaveSettings();
}

void LockSession::OnLeaveMessage() {
  if (ended_) return;
  ports_.diagnostics.Debug("LeaveMessage Request by BTN");
  LeaveAMessage();
}

// --- Visitor notes ---

bool LockSession::LeaveAMessage() {
  if (ended_ || promptOpen_) return false;
  auto& log = ports_.diagnostics;
  log.Debug("LeaveAMessage");
  const MessageSettings settings = ports_.settings.Messages;
  const std::optional<NoteEntry> entry = Modal([&] { return ports_.dialogs.RunNoteForm(settings); });
  if (ended_) return false;
  ports_.panel.FocusBox();  // the unlock box takes the keys again
  if (!entry) return false;
  tml_.NewMessage(ports_.clock.Local(), entry->from, entry->subject, entry->message);
  ports_.panel.SetMessageCount(tml_.Count());
  log.WriteLog("Note left by: " + tml_.Newest().Data().From);
  return true;
}

void LockSession::AddRemoteMessage(const RemoteMessage& message) {
  tml_.NewMessage(ports_.clock.Local(), message.from, message.subject, RemoteNoteBody(message));
  ports_.panel.SetMessageCount(tml_.Count());
  ports_.diagnostics.Mem("You received a message from remote address.");
}

void LockSession::ViewMessages() {
  if (ended_) return;
  const int level = ports_.settings.Security.UserViewMessages ? kLevelUnlock : kLevelAdmin;
  if (brivakLocked_ && !Authorize("read messages", level)) return;
  if (ended_) return;
  if (tml_.Empty()) {
    ports_.dialogs.ShowMessageBox("You have no messages.", "Brivak", MessageIcon::Warning);
    return;
  }
  if (promptOpen_) return;
  Modal([this] { ports_.dialogs.ShowMessages(tml_); });
  if (!ended_) ports_.panel.FocusBox();
}

void LockSession::ChangeAwayMessage() {
  if (ended_ || promptOpen_) return;
  if (!Authorize("change away message", kLevelUnlock) || ended_) return;
  const auto& messages = ports_.settings.Messages;
  AwayPickerRequest request{awayMessage_, messages.DefaultAwayMessage,
                            ParseAwayPresets(SplitAwayMessages(messages.awayMessages)),
                            messages.secsBeforeDefaultMsg, false};
  awayMessage_ = Modal([&] { return ports_.dialogs.RunAwayPicker(request); });
  if (ended_) return;
  ports_.panel.SetAwayMessage(awayMessage_);
  RefreshLayout();
  FocusBox();
}

// `LockWorkStation`: the desktop session's own lock as well, through the session manager.
void LockSession::LockWorkStation() {
  auto& log = ports_.diagnostics;
  if (!ports_.sessionLock) {
    log.Mem("Lock workstation: no session manager to ask on this system");
    return;
  }
  log.Debug("LockWorkStation");
  ports_.sessionLock->LockSession([&log](const std::string& error) {
    if (error.empty()) {
      log.Debug("LockWorkStation: the session manager locked the session");
    } else {
      log.Mem("Lock workstation failed: " + error);
    }
  });
}

void LockSession::ApplyTaskMgrTimer() {
  ForeignWindows* windows = ports_.windows;
  if (!windows) return;
  const auto& security = ports_.settings.Security;
  if (!security.StopTaskMgr) {
    windows->StopTaskMgrTimer();
    return;
  }
  windows->StartTaskMgrTimer(security.TaskMgrScanTime);
  if (taskMgrUndo_) return;
  taskMgrUndo_ = true;
  Changed("task manager timer", [this] { ports_.windows->StopTaskMgrTimer(); });
}

void LockSession::SuspendNetworkIfAsked() {
  NetworkSuspension* network = ports_.network;
  if (!network || !ports_.settings.Security.suspendNetwork || network->NetworkWasTurnedOff()) return;
  ToggleNetwork(false);
}

void LockSession::ToggleNetwork(bool restore) {
  NetworkSuspension* network = ports_.network;
  network->ToggleNetwork(restore);
  ports_.panel.ShowNetworkState(true, network->NetworkWasTurnedOff());
  if (restore || networkUndo_) return;
  networkUndo_ = true;
  Changed("network", [this] {
    NetworkSuspension* net = ports_.network;
    if (!net || !net->NetworkWasTurnedOff()) return;
    ports_.diagnostics.Mem("Restoring Network...");
    net->ToggleNetwork(true);
    ports_.diagnostics.LastMem("Done.");
  });
}

// The level is 1 with `UserSuspendNetwork`, else 2 (unlocked in place, Authorize asks nothing).
void LockSession::OnNetworkButton() {
  NetworkSuspension* network = ports_.network;
  if (ended_ || !network) return;
  const bool restore = network->NetworkWasTurnedOff();
  const int level = ports_.settings.Security.UserSuspendNetwork ? kLevelUnlock : kLevelAdmin;
  if (!Authorize(restore ? "resume network access" : "suspend network access", level)) return;
  if (ended_) return;
  ToggleNetwork(restore);
}

// The layout the settings name now is applied (F5 after the options chose another, a changed file):
// a page that is still the configured one is made anew, anything else is swapped.
void LockSession::RefreshLayout() {
  if (ended_) return;
  ports_.diagnostics.Debug("Refresh Layout");
  SuspendNetworkIfAsked();
  ApplyTaskMgrTimer();
  const LockLayout wanted = LayoutForLock(ports_.settings.General, gotoLayout_);
  if (HtmlShown() && wanted.html && wanted.path == layoutPath_) {
    ports_.browser->ReloadHtmlLayout();
    return;
  }
  ApplyLayout(false);
}

// Settings changed over this lock (the options dialog's OK): each part of the lock that reads them
// takes them at once; the layout is swapped only when the settings name another one.
void LockSession::ApplyOptions() {
  if (ended_ || !brivakReady_) return;
  auto& log = ports_.diagnostics;
  log.Debug("Applying changed options to the lock");
  const auto& settings = ports_.settings;
  ports_.panel.ApplyBarLook(
      BarLook{settings.BrivakBar.color, settings.BrivakBar.statusFont, settings.General.HideBrivakBar});
  ports_.panel.ShowSystemPanel(settings.General.showSysInfoPanel);
  if (settings.General.showSysInfoPanel) RefreshSystemPanel();
  ApplyTaskMgrTimer();
  // The network follows the setting both ways: a suspension of this lock ends when it is turned off.
  NetworkSuspension* network = ports_.network;
  if (network && network->NetworkWasTurnedOff() && !settings.Security.suspendNetwork) {
    ToggleNetwork(true);
  } else {
    SuspendNetworkIfAsked();
  }
  const LockLayout wanted = LayoutForLock(settings.General, gotoLayout_);
  if (wanted.path != layoutPath_) ApplyLayout(false);
}

// --- Bar, menu, timers and gestures ---

void LockSession::OnStatusTick() {
  if (ended_) return;
  if (ports_.settings.General.showSysInfoPanel) RefreshSystemPanel();
  if (ports_.settings.Security.autoHide && ports_.windows) {
    ports_.windows->HideWindows(promptOpen_, [this] { ports_.lockWindows.BringToFront(); });
  }
  ScanLayoutFile();
}

void LockSession::RefreshSystemPanel() {
  const std::int64_t idleMs = ports_.clock.MonotonicMs() - lastInputMs_;
  if (ports_.system == nullptr) {
    SystemPanelTexts texts;
    texts.idle = "Idle " + SecondsToTimeStr(std::max<std::int64_t>(0, idleMs) / 1000);
    texts.clock = FormatPanelClock(ports_.clock.Local());
    ports_.panel.UpdateSystemPanel(texts);
    return;
  }
  const platform::SystemInfo& system = *ports_.system;
  ports_.panel.UpdateSystemPanel(SystemPanelRows(platform::CpuLoadPercent(system), system.Memory(),
                                                 system.Battery(), ports_.clock.Local(), idleMs));
}

void LockSession::ScanLayoutFile() {
  if (!ports_.settings.Advanced.ScanForLayoutFileChanges || layoutPath_.empty()) return;
  const std::optional<std::int64_t> stamp = ModificationStamp(layoutPath_);
  if (!stamp) return;
  if (!layoutStamp_) {
    layoutStamp_ = stamp;  // the first tick only records the stamp
    return;
  }
  if (*stamp == *layoutStamp_) return;
  auto& log = ports_.diagnostics;
  log.Debug(std::to_string(*stamp) + " vs " + std::to_string(*layoutStamp_));
  layoutStamp_ = stamp;
  log.Mem("Refreshing layout...");
  RefreshLayout();
  log.LastMem("Done.");
}

void LockSession::OnMenuCommand(LockMenuCommand command) {
  if (ended_ || !CommandAvailable(command)) return;
  auto& log = ports_.diagnostics;
  switch (command) {
    case LockMenuCommand::ChangeAwayMessage:
      ChangeAwayMessage();
      return;
    case LockMenuCommand::ViewMessages:
      ViewMessages();
      return;
    case LockMenuCommand::HelpManual:
      // Open to everyone with `UserAccessHelp`, else behind the administrator's password.
      if (brivakLocked_ && !ports_.settings.Security.UserAccessHelp &&
          !Authorize("view help file", kLevelAdmin)) {
        if (!ended_) ports_.host.SecurityEvent(security_event::kBadCredentialsHelp);
        return;
      }
      if (!ended_) Modal([this] { ports_.dialogs.ShowHelp(); });
      return;
    case LockMenuCommand::MonitorOff:
      log.WriteLog("Monitor turned off");
      ports_.host.MonitorOff();
      return;
    case LockMenuCommand::Standby:
    case LockMenuCommand::Hibernate: {
      // Locked again first, so that the machine wakes locked; the prompt passes at once while
      // unlocked in place.
      const bool standby = command == LockMenuCommand::Standby;
      const int level = ports_.settings.Security.UserStandby ? kLevelUnlock : kLevelAdmin;
      if (!Authorize(standby ? "put system in Standby" : "Hibernate system", level) || ended_) return;
      LockBrivak();
      if (standby) {
        ports_.host.SystemStandby();
      } else {
        ports_.host.SystemHibernate();
      }
      return;
    }
    case LockMenuCommand::LayoutGuide:
      if (!ports_.dialogs.OpenDocument(values_.appPath + "doc/Brivak Layout Formats.htm")) {
        log.Mem("Cannot open " + values_.appPath + "doc/Brivak Layout Formats.htm");
      }
      return;
    case LockMenuCommand::Readme: {
      const std::string path = values_.appPath + "readme.txt";
      std::string text;
      if (!ReadTextFile(path, text)) text = "The file " + path + " does not exist.";
      Modal([&] { ports_.dialogs.ShowText("Readme.txt", text); });
      return;
    }
    case LockMenuCommand::Homepage:
      if (Authorize("launch an external browser window", kLevelAdmin) && !ended_) {
        ports_.dialogs.OpenDocument(kHomepage);
      }
      return;
    case LockMenuCommand::About:
      Modal([this] { ports_.dialogs.ShowText("About Brivak", "Brivak 3.1\r\nThe workstation locker."); });
      return;
    case LockMenuCommand::UnlockBrivak:
      UnlockBrivak();
      return;
    case LockMenuCommand::UnlockAndExit:
      UnlockAndExit();
      return;
    case LockMenuCommand::Options:
      Dispatch(LockCommand{"options", {}, {}});
      return;
    case LockMenuCommand::Logs:
      Dispatch(LockCommand{"logs", {}, {}});
      return;
    case LockMenuCommand::Deployment:
      // F3: the deployment folder; while locked only for an administrator.
      log.Debug(std::to_string(ports_.clock.MonotonicMs()) + "deployoptions1click");
      if (brivakLocked_ && !Authorize("change Options", kLevelAdmin)) {
        if (!ended_ && !dialogsCancelled_) ports_.host.SecurityEvent(security_event::kBadPasswordOptions);
      } else if (!ended_) {
        log.Debug("creating options form");
        Modal([this] { ports_.dialogs.RunDeployment(); });
      }
      if (!ended_) FocusBox();
      return;
    case LockMenuCommand::RefreshLayout:
      log.Debug("F5 Refresh");
      RefreshLayout();
      return;
    case LockMenuCommand::LayoutTitle:
      ShowLayoutTitle();
      return;
    case LockMenuCommand::EditLayout:
      EditLayout();
      return;
    default:
      // Commands of features this build does not carry never get here (CommandAvailable).
      return;
  }
}

void LockSession::OnRightButton() {
  if (ended_) return;
  lastInputMs_ = ports_.clock.MonotonicMs();
  if (rightClicks_.RegisterRightClick()) ports_.panel.RunMenuTimer();
}

void LockSession::OnPointerMoved(int x, int y) {
  if (ended_) return;
  lastInputMs_ = ports_.clock.MonotonicMs();
  if (!ports_.settings.Advanced.screenSaverExit || movementShutdownPosted_) return;
  if (std::make_pair(x, y) == lastMousePoint_) return;
  movementShutdownPosted_ = true;
  ports_.diagnostics.Mem("Mouse movement detected, shutting down.");
  ports_.host.PostCommand(LockCommand{"shutdown", {}, {}});
}

void LockSession::OnMessageCountClicked() {
  ViewMessages();
}

void LockSession::OnConsoleToggle() {
  if (ended_) return;
  if (!ports_.settings.Security.UserChangeConsole && brivakLocked_) {
    if (!Authorize("change console mode", kLevelAdmin)) {
      if (!ended_) ports_.host.SecurityEvent("Bad credentials to change console mode.");
      return;
    }
    if (ended_) return;
  }
  ports_.panel.SwitchConsolePage();
}

// The idle label ends the lock only as the unlock box would: with the password (or at once while
// unlocked in place). It used to end the lock without one.
void LockSession::OnIdleLabelClicked() {
  UnlockAndExit();
}

void LockSession::SaveSettings() {
  ports_.host.SaveSettings();
}

// --- Layouts menu ---

// `LayoutsIntoMenu`, once per lock. A missing folder is said on the console rather than in a box,
// which would take the keyboard from the unlock box at every lock.
void LockSession::RegisterLayouts() {
  auto& log = ports_.diagnostics;
  log.Mem("Registering layouts...");
  log.Debug("LayoutsIntoMenu");
  const LayoutsMenuEntries entries = LayoutsIntoMenu(values_.appData);
  for (const std::string& line : entries.missingFolders) log.Mem(line);
  ports_.panel.SetLayoutsMenu(entries);
}

void LockSession::OnLayoutChosen(const std::string& path) {
  if (ended_ || !brivakReady_) return;
  const int level = ports_.settings.Security.UserChangeLayout ? kLevelUnlock : kLevelAdmin;
  if (!Authorize("change layouts", level) || ended_) return;
  ports_.diagnostics.Debug("layout:" + path);
  switch (KindOfLayout(path)) {
    case LayoutKind::Html:
      ports_.host.SetLayout(1, path);
      if (ports_.plugins) ports_.plugins->UnloadPlugins();
      break;
    case LayoutKind::Slf:
      ports_.host.SetLayout(0, path);
      break;
    case LayoutKind::Other:
      break;  // changes neither setting
  }
  gotoLayout_.clear();  // the choice replaces a "-goto" layout for the rest of this lock
  SaveSettings();
  SuspendNetworkIfAsked();
  ApplyTaskMgrTimer();
  ApplyLayout(false);
  FocusBox();
}

void LockSession::OnScreenSaverChosen(const std::string& path) {
  if (ended_ || !brivakReady_) return;
  const int level = ports_.settings.Security.UserChangeSS ? kLevelUnlock : kLevelAdmin;
  if (!Authorize("change screensavers", level) || ended_) return;
  ports_.host.RunScreenSaver(path);
}

void LockSession::ShowLayoutTitle() {
  ports_.diagnostics.Mem("Current Layout's title is " + ReadLayoutTitle(layoutPath_) + " " +
                         (HtmlShown() ? "(HTML)" : "(SLF)"));
}

}  // namespace brivak::core
