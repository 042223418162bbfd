#include "proj/app/TrayController.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/SaveLeftovers.h"
#include "proj/app/FirstRun.h"
#include "proj/core/settings/HotKey.h"
#include "proj/core/layout/HtmlLayoutCopy.h"
#include "proj/core/logs/LogFormat.h"
#include "proj/core/entry/MessageFilter.h"
#include "proj/core/lock/PasswordPrompts.h"

namespace brivak::app {

namespace fs = std::filesystem;

std::string AppDataFolder(const platform::Paths& paths) { return paths.DataRoot() + "/Brivak 3.0/"; }

// What a lock asks of the controller; main thread.
class TrayController::SessionHost final : public core::LockHost {
 public:
  explicit SessionHost(TrayController& tray) : tray_(tray) {}
  void PostCommand(core::LockCommand command) override { tray_.RequestCommand(std::move(command)); }
  void SecurityEvent(std::string_view text) override { tray_.SecurityEvent(std::string(text)); }
  void SaveSettings() override { tray_.SaveSettings(); }
  void LockEnding() override {
    if (tray_.savers_) tray_.savers_->LockEnded();
    tray_.currentlyLocked_ = false;
    tray_.lockStands_ = false;
    tray_.shuttingdown_ = true;
  }
  void CloseMainForm() override { tray_.CloseMainForm(); }
  void TerminateApp() override { tray_.terminateAfterLock_ = true; }
  void SystemStandby() override { tray_.SystemStandby([](platform::PowerOutcome) {}); }
  void SystemHibernate() override { tray_.SystemHibernate([](platform::PowerOutcome) {}); }
  void MonitorOff() override {
    if (!tray_.ports_.monitorPower || !tray_.ports_.monitorPower->Off()) {
      tray_.ports_.diagnostics.Mem("The monitors cannot be switched off on this display.");
    }
  }
  void WriteStartupData() override { tray_.WriteStartupData(); }
  void SetLayout(int layoutMode, const std::string& layoutFile) override {
    auto settings = tray_.settings_.Lock();
    settings->General.LayoutMode = layoutMode;
    settings->General.LayoutFile = layoutFile;
  }
  void RunScreenSaver(const std::string& path) override {
    if (tray_.savers_) tray_.savers_->screensaverClick(path);
  }

 private:
  TrayController& tray_;
};

namespace {

// The idle source of a system that cannot tell: always 0, so the idle lock never fires.
class NoIdleSource final : public platform::IdleSource {
 public:
  std::uint64_t IdleMs() const override { return 0; }
};
const NoIdleSource kNoIdleSource;

}  // namespace

TrayController::TrayController(TrayPorts ports)
    : ports_(ports),
      di2_(ports.idle ? *ports.idle : kNoIdleSource, ports.clock),
      mainTimer_(ports.loop, di2_,
                 MainTimerHost{
                     .debug = [this](std::string_view text) { ports_.diagnostics.Debug(text); },
                     .settings =
                         [this] {
                           const auto settings = settings_.Lock();
                           return std::pair<bool, std::int64_t>(settings->Security.idleLock,
                                                                settings->Security.lockTime);
                         },
                     .currentlyLocked = [this] { return LockScreenExists(); },
                     .showBalloon =
                         [this](const std::string& title, const std::string& text, int seconds) {
                           if (showBalloon_)
                             showBalloon_(title, text, seconds);
                           else
                             ports_.diagnostics.Mem(title + ": " + text);
                         },
                     .hideBalloon =
                         [this] {
                           if (hideBalloon_) hideBalloon_();
                         },
                     .lockNow = [this] { IdleLockNow(); },
                 }) {
  ports_.hotkeys.SetCallback([this](int id) {
    if (id == 0) StartLockLaunch("Hotkey");  // other ids (Alt+Esc with -showdebug) are only captured
  });
}

// The servers go first: their threads post into the loop and read this object. A lock still
// running at the end of the program is dropped without its ShutDown (the program is ending).
TrayController::~TrayController() {
  if (plugins_) plugins_->EndStoppedNow();
  savers_.reset();
  FUsb_.reset();
  remote_.reset();
  ports_.hotkeys.SetCallback({});
  ports_.hotkeys.UnregisterAll();
  if (shell_) shell_->SetEvents(nullptr);
  session_.reset();
  browser_.reset();
  shell_.reset();
}

void TrayController::FormCreate(const std::vector<std::string>& args) {
  auto& log = ports_.diagnostics;
  auto& console = log.TrayConsole();

  // 1. Start options.
  console.SHOW_DEBUG = false;
  console.SAVE_DEBUG = false;
  options_ = core::CheckParameters(args, [](const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
  });
  console.SHOW_DEBUG = options_.SHOW_DEBUG;
  console.SAVE_DEBUG = options_.SAVE_DEBUG;
  for (const auto& line : options_.consoleLines) log.Mem(line);
  for (const auto& line : options_.debugLines) log.Debug(line);
  secure_ = options_.secure_parameter;
  ArmQuitTimer();  // "-runfor": the timed termination runs from the start
  startMethod_ = "Default";
  lockedWhen_ = 0;

  // 2, 3. This computer and this program.
  values_.theLocalIP = ports_.system.LocalIPv4();
  values_.theLocalHost = ports_.system.HostName();
  values_.theLocalMAC = ports_.system.FirstAdapterMac();
  values_.fullVersionString = BRIVAK_VERSION_STRING;

  // 4. How this start came about.
  if (options_.runoncekey) startMethod_ = "Run before explorer";
  if (options_.runkey) startMethod_ = "Run after explorer";

  // 5. Console lines.
  log.Mem("Starting Brivak 3.1 (" + values_.fullVersionString + ")");
  log.Mem("Command line parameters: " + options_.paramstring);
  log.Debug(std::string("IsAdminOld: ") + (ports_.system.IsAdminOld() ? "True" : "False"));
  log.Mem(ports_.system.IsAdmin() ? "Elevation: Admin privledges detected."
                                  : "Elevation: No admin privledges detected.");
  log.Debug(std::string("IsUserAdmin: ") + (ports_.system.IsUserAdmin() ? "TRUE" : "FALSE"));
  log.Mem(secure_ ? "Secure mode on" : "Secure mode OFF");

  // 7. Users of this session.
  currentlyLocked_ = false;
  values_.WinUsername = ports_.system.UserName();
  values_.WorkGroup = ports_.system.WorkGroup();
  CreateUsbWatcher();

  // 8.
  const auto now = ports_.clock.Local();
  log.Debug("");
  log.Debug("******* BEGIN FrmBrivak Created at " + core::FormatShortDate(now) + " " + core::FormatLongTime(now) +
            "*******");

  // 9. The start-up registration of this platform: first the browser emulation level.
  startup_ = ports_.startup;
  if (startup_) startup_->RegisterIEcompatibilityLevel(11001);

  // 10, 11, 12. Folders, user list, settings.
  SetDirectories();
  if (ports_.savers) {
    ScreenSaverPorts saverPorts{*ports_.savers, ports_.loop, log, di2_, values_.appData, values_.SysDir};
    // The user's own hacks, after the system's.
    saverPorts.hackFolders.push_back(values_.appData + core::kUserSaverFolder);
    saverPorts.scrFiles = ports_.saverFiles;
    savers_ = std::make_unique<ScreenSaverControl>(std::move(saverPorts));
  }
  log.Mem("Creating user list...");
  userList_ = std::make_unique<UserList>(ports_.files, values_.appData + "userlist.dat");
  {
    settings_.Load(std::make_unique<core::TBrivakSettings>(
        core::SettingsContext{ports_.registry, ports_.files, log, values_.appPath, values_.appData,
                              values_.theLocalIP, values_.SysDir}));
    auto settings = settings_.Lock();
    const auto choice = core::ChooseSettingsStore(*settings);
    values_.INI_MODE = choice.INI_MODE;
    values_.firstRun = choice.firstRun;
    if (!choice.importError.empty()) log.Mem("EX: " + choice.importError);
    log.EventLog().SetDoLog(settings->Logging.DoLog);

    // First start on this account: the shipped layouts and the bar's page are copied into the
    // data folder; the settings keep their default (the HTML layout bluegeneric.html).
    const auto layouts = CopyShippedLayouts(values_.appPath, values_.appData);
    if (!layouts.error.empty()) log.Mem("EX: " + layouts.error);
    if (layouts.copied) log.Mem("Copied the shipped layouts to " + values_.appData + "layouts");
    const auto mini = CopyShippedMiniBrowser(values_.appPath, values_.appData);
    if (!mini.error.empty()) log.Mem("EX: " + mini.error);
    // "~" copies of a lock that ended without its clean-up (a crash) go now.
    const std::string& layout = settings->General.LayoutFile;
    const std::string layoutFolder =
        layout.substr(0, layout.rfind('/') == std::string::npos ? 0 : layout.rfind('/'));
    for (const std::string& folder : {values_.appData + "layouts/html", layoutFolder}) {
      if (folder.empty()) continue;
      for (const std::string& removed : core::RemoveLeftoverCopies(ports_.files, folder)) {
        log.Mem("Removed a layout copy left by an earlier lock: " + removed);
      }
    }
    // Temporary files of saves that a crash cut short, beside the stores only this instance
    // writes (the registry form, shared with the manager, is swept by the program under its lock).
    for (const std::string& store :
         {values_.appData + "userlist.dat", values_.appData + "screensavers.dat", settings->SettingsFile()}) {
      ReportSaveLeftovers(RemoveSaveLeftovers(ports_.files, store), log);
    }
  }

  // 13. The console shows the rest of the start-up unless `HideStartupConsole`.
  if (startupConsole_ && !settings_.Lock()->General.HideStartupConsole) {
    startupConsoleShown_ = true;
    startupConsole_(true);
  }

  // The manager's "Launch Brivak" starts the locker by this path: written at every start, whatever
  // the store and the start-up mode.
  try {
    if (startup_) startup_->WriteAppLocation();
  } catch (const std::exception& e) {
    log.Mem(std::string("EX: ") + e.what());
  }

  // 14, 15. Servers and the connectivity self-test; a failure is a dead end the user sees.
  remote_ = std::make_unique<RemoteControl>(*this, ports_.processes, ports_.remotePorts);
  const bool listening = remote_->Start();
  log.Mem("Testing connectivity...");
  if (!listening || !remote_->SelfTest()) {
    const std::string where = "127.0.0.1:" + std::to_string(remote_->HttpPort());
    log.Mem("Can not connect via HTTP to " + where + " Err # 6");
    log.Mem("Brivak requires a connection to 127.0.0.1 to function.");
    log.Mem("Please check your firewall settings. Click any area to exit.");
    ExitOnClick_ = true;
    return;
  }
  ports_.loop.ProcessPending();
  if (ports_.power) {
    ports_.power->Start([this](platform::PowerEvent event) { compinfoPowerBroadcast(event); },
                        [this](const std::string& note) { ports_.diagnostics.Mem(note); });
  }
  log.Mem("Connectivity established");
  log.Debug("Connectivity on port " + std::to_string(remote_->HttpPort()) + " is up.");
  SetHotKey();
  if (!ports_.watchdog || !ports_.watchdog->Attach()) log.Mem(kNoWatchdogLine);

  // The idle supervision runs from the start; the lock launch stops it until the lock has ended.
  mainTimer_.Enable();

  // 16. Lock at once, or wait in the tray. A lock that did not end normally is taken up again
  // whatever the command line says.
  // A network suspension that a crash left behind is undone first.
  if (ports_.network) {
    const std::string record = values_.appData + kNetworkStateFileName;
    network_ = std::make_unique<core::NetworkSuspension>(*ports_.network, log, [record](bool suspended) {
      if (suspended) {
        LockStateFile(record).SetLocked();
      } else {
        LockStateFile(record).Clear();
      }
    });
    std::error_code ec;
    if (fs::exists(record, ec)) network_->ToggleNetwork(true);
  }
  // So are the desktop settings a lock left changed.
  if (ports_.desktopSettings) {
    policies_ = std::make_unique<core::DesktopPolicies>(*ports_.desktopSettings, ports_.files,
                                                        values_.appData + core::kPolicyRecordFileName, log);
    policies_->RestoreLeftBehind();
  }
  if (ports_.desktopWindows) {
    foreignWindows_ = std::make_unique<core::ForeignWindows>(
        *ports_.desktopWindows, log, [this](std::chrono::milliseconds delay, std::function<void()> task) {
          ports_.loop.PostAfter(delay, std::move(task));
        });
  }
  plugins_ = std::make_unique<core::Plugins>(
      core::PluginPorts{ports_.processes,
                        ports_.clock,
                        log,
                        core::PluginFolder(values_.appPath),
                        [this]() -> std::uint64_t { return shell_ ? shell_->WindowId() : 0; },
                        [this](std::chrono::milliseconds delay, std::function<void()> task) {
                          ports_.loop.PostAfter(delay, std::move(task));
                        },
                        {}});
  lockState_ = std::make_unique<LockStateFile>(values_.appData + kLockStateFileName);
  if (lockState_->Locked()) {
    log.Mem(kLockedAgainLine);
    log.WriteLog(kLockedAgainLine);
    startMethod_ = kLockedAgainMethod;
    canCloseBrivak_ = false;
    ScheduleLockLaunch();
  } else if (options_.runTray) {
    log.Debug("runtray=true, enabling timer2");
    canCloseBrivak_ = true;
    ports_.loop.PostAfter(kBackToTrayDelay, [this] { Timer2Timer(); });
  } else {
    log.Debug("runtray=false, enabling timer1");
    canCloseBrivak_ = false;
    ScheduleLockLaunch();
  }
}

// A power notification: the console line and the "/pe:" report of the tray controller, and, while
// a lock screen exists, its "Power Suspended" / "Power Resumed" line in the event log.
void TrayController::compinfoPowerBroadcast(platform::PowerEvent event) {
  int code = 10;  // a change of the power source, and anything else: the empty text
  switch (event) {
    case platform::PowerEvent::Suspending: code = 4; break;
    case platform::PowerEvent::Resumed: code = 7; break;
    case platform::PowerEvent::BatteryLow: code = 9; break;
    case platform::PowerEvent::PowerSourceChanged: code = 10; break;
    case platform::PowerEvent::SuspendFailed:
      code = 2;
      break;
    case platform::PowerEvent::ResumedCritical:
      code = 6;
      break;
    case platform::PowerEvent::ResumedAutomatically:
      code = 18;
      break;
  }
  if (remote_) remote_->Events().PowerBroadcast(code, EventSettings());
  const bool stateChanged = code == 4 || code == 6 || code == 7 || code == 18;
  if (!stateChanged) return;
  bPowerSuspended_ = event == platform::PowerEvent::Suspending;
  if (!LockScreenExists()) return;
  try {
    ports_.diagnostics.WriteLog(bPowerSuspended_ ? "Power Suspended" : "Power Resumed");
  } catch (const std::exception& e) {
    ports_.diagnostics.Mem(std::string("EX: ") + e.what());
  }
}

// `FUsb` with `UsbIN` and `UsbOUT`. Its changes reach the loop only after FormCreate, when the
// settings exist.
void TrayController::CreateUsbWatcher() {
  if (!ports_.media) return;
  UsbHost host{
      .usbPrompt = [this] { return settings_.Lock()->Security.USBprompt; },
      .logCdInsertion = [this] { return settings_.Lock()->Logging.LogCDinsertion; },
      .currentlyLocked = [this] { return CurrentlyLocked(); },
      .lockLaunch = [this] { StartLockLaunch("USB Drive insertion"); },
      .confirm =
          [this](const std::string& text, const std::string& caption) {
            return session_ && !session_->Ended() &&
                   session_->Confirm(text, caption, core::MessageIcon::Warning);
          },
      .authorize =
          [this](const std::string& activity, int level) {
            return session_ && !session_->Ended() && session_->Authorize(activity, level);
          },
      .message =
          [this](const std::string& text) {
            if (shell_ && session_ && !session_->Ended()) {
              shell_->ShowMessageBox(text, "Brivak", core::MessageIcon::Information);
            }
          },
      .securityEvent = [this](const std::string& text) { SecurityEvent(text); },
      .exportTo =
          [this](const std::string& mountPoint) {
            if (session_ && !session_->Ended()) session_->RunExportDialog(mountPoint);
          },
  };
  FUsb_ = std::make_unique<UsbTriggers>(*ports_.media, ports_.files, ports_.loop, ports_.diagnostics,
                                        std::move(host));
  FUsb_->Start();
}

void TrayController::SetDirectories() {
  auto& log = ports_.diagnostics;
  log.Mem("Setting directories...");
  values_.appPath = ports_.paths.ExecutableDir();
  values_.appData = AppDataFolder(ports_.paths);
  values_.SysDir = ports_.paths.SystemDir();
  values_.updateScriptFile = values_.appPath + "update.sh";
  // On a fresh account the data root itself may be missing, so the whole path is created. The day
  // logs and the console's files hold user names and addresses: only this user may read them, also
  // those an earlier version left open to others.
  const core::TightenResult tightened = core::TightenDataFolder(ports_.files, values_.appData);
  for (const std::string& error : tightened.errors) log.Mem("EX: " + error);
  for (const std::string& path : tightened.changed) log.Debug("Made owner-only: " + path);
}

void TrayController::OnInstanceMessage(const platform::InstanceMessage& message) {
  for (const auto& action : core::HandleInstanceMessage(message, LockScreenExists())) {
    switch (action.kind) {
      case core::FilterActionKind::Debug:
        ports_.diagnostics.Debug(action.text);
        break;
      case core::FilterActionKind::StartLockLaunch:
        ScheduleLockLaunch();
        break;
      case core::FilterActionKind::SetParamNoPrompt:
        options_.paramstring = "-noprompt";
        break;
      case core::FilterActionKind::Terminate:
        // Ends the loop without the close query, as the terminate code asks.
        if (HandOverLock()) break;
        FormClose();
        ports_.loop.Quit();
        break;
      case core::FilterActionKind::CloseForEndSession:
        OnTerminationRequest();
        break;
      case core::FilterActionKind::GotoFront:
        if (shell_ && session_ && !session_->Ended()) shell_->BringToFront();
        break;
      case core::FilterActionKind::WarnIfLockScreenExists:
        break;  // resolved by HandleInstanceMessage
    }
  }
}

// A running lock is handed over: the watchdog keeps it, and the next start (the update script's,
// the session's, or the watchdog's own after a while) locks again.
bool TrayController::HandOverLock() {
  if (!session_ || session_->Ended()) return false;
  ports_.diagnostics.Mem(kHandOverLine);
  ports_.diagnostics.WriteLog(kHandOverLine);
  if (ports_.watchdog) ports_.watchdog->HandOver();
  FormClose();
  ports_.loop.Quit();
  return true;
}

void TrayController::OnTerminationRequest() {
  if (HandOverLock()) return;
  OnEndSession();
}

void TrayController::OnEndSession() {
  canCloseBrivak_ = true;
  ports_.diagnostics.Debug("frmBrivak.CloseQuery .. canCloseBrivak = true");
  if (EndThroughLock()) return;
  FormClose();
  ports_.loop.Quit();
}

bool TrayController::EndThroughLock() {
  if (!session_ || session_->Ended()) return false;
  terminateAfterLock_ = true;
  // A lock still at its first-time dialog has changed nothing: FormCreate abandons it and its
  // CloseMainForm ends the program. Only a lock that started is undone by ShutDown.
  if (currentlyLocked_) session_->ShutDown();
  return true;
}

void TrayController::StartLockLaunch(const std::string& startMethod) {
  startMethod_ = startMethod;
  ScheduleLockLaunch();
}

void TrayController::RequestLockLaunch() {
  // Set before the launch is queued: a command right behind this request waits for the lock.
  lockLaunchPending_ = true;
  ports_.loop.Post([this] { ScheduleLockLaunch(); });
}

void TrayController::ScheduleLockLaunch() {
  lockLaunchPending_ = true;
  CoverForLock();
  ports_.loop.PostAfter(kLockLaunchDelay, [this] { Timer1Timer(); });
}

// Every monitor is covered the moment a lock is asked for; the lock screen is built on the launch.
// Nothing is covered while a lock screen exists (the launch only brings it to the front), nor
// without a master password, whose first-time prompt must be seen.
void TrayController::CoverForLock() {
  bool passwordStored = false;
  {
    const auto settings = settings_.Lock();
    passwordStored = settings && !settings->Security.passwordHash.empty();
  }
  if (!LockScreenExists() && passwordStored) ports_.lockScreens.ShowReadyCovers();
}

void TrayController::RequestLayoutFile(const std::string& path) {
  ports_.loop.Post([this, path] { settings_.Lock()->General.LayoutFile = path; });
}

bool TrayController::RequestCommand(core::LockCommand command) {
  // Nothing is posted into a lock that no longer exists; "terminate" without a lock ends the program.
  // A lock that is being launched gets the command once it stands.
  if (!LockScreenExists() && !LockLaunchPending()) {
    if (command.word != "terminate") return false;
    ports_.loop.Post([this] {
      if (LockScreenExists()) return;
      FormClose();
      ports_.loop.Quit();
    });
    return true;
  }
  if (!commands_.Post(std::move(command))) return false;
  ports_.loop.Post([this] { DrainCommands(); });
  return true;
}

core::RemoteSettingsSnapshot TrayController::RemoteSnapshot() const {
  return core::MakeRemoteSettingsSnapshot(*settings_.Lock(), values_.theLocalIP);
}

core::EventReportSettings TrayController::EventSettings() const {
  const auto settings = settings_.Lock();
  return {settings->Security.masterIP, settings->Security.ReportSecurityEvents,
          settings->Security.ReportPowerEvents, settings->Logging.LogBadPasswords};
}

// The lock launch: the lock screen window and its session, the form creation and Startup. While a
// lock screen exists a launch only brings it to the front.
void TrayController::Timer1Timer() {
  auto& log = ports_.diagnostics;
  if (LockScreenExists()) {
    lockLaunchPending_ = false;
    if (shell_ && session_ && !session_->Ended()) {
      // A lock asked for while the lock screen is unlocked in place locks it again: whoever asked
      // (a "locked" reply, the hotkey) is told the truth.
      if (session_->Ready() && !session_->BrivakLocked()) {
        session_->LockBrivak();
        log.Mem("Brivak Locked.");
      }
      shell_->BringToFront();
    }
    return;
  }
  mainTimer_.Disable();
  HideStartupConsole();  // the lock screen's console carries its text on
  log.Debug("frmBrivak.timer1.onTimer");
  canCloseBrivak_ = false;
  terminateAfterLock_ = false;
  log.Mem("Launching lock screen...");
  lockedWhen_ = ports_.clock.MonotonicMs();
  lockScreenExists_ = true;
  lockLaunchPending_ = false;
  log.TrayConsole().SetLockScreenExists(true);

  core::LockSessionValues values;
  values.startMethod = startMethod_;
  values.paramstring = options_.paramstring;
  values.WinUsername = values_.WinUsername;
  values.isAdmin = ports_.system.IsAdmin();
  values.secure = secure_;
  values.INI_MODE = values_.INI_MODE;
  values.killOnClose = options_.killOnClose;
  values.runoncekey = options_.runoncekey;
  values.noprompt = options_.noprompt || options_.paramstring == "-noprompt";
  values.appData = values_.appData;
  values.appPath = values_.appPath;
  values.layOutToLoad = options_.LayOutToLoad.value_or("");

  // The state is on disk and the watchdog's covers are mapped before the lock screen exists: from
  // here on a crash leaves the screens covered.
  if (lockState_ && !lockState_->SetLocked()) log.Mem("EX: cannot write " + values_.appData + kLockStateFileName);
  if (ports_.watchdog) ports_.watchdog->LockBegins();

  sessionHost_ = std::make_unique<SessionHost>(*this);
  const ShellContext shell = Shell();
  shell_ = ports_.lockScreens.Create(shell);
  browser_ = ports_.lockScreens.CreateLayoutBrowser(shell, *shell_);
  session_ = std::make_unique<core::LockSession>(
      core::LockSessionPorts{*shell_, *shell_, *shell_, settings_.Main(), *userList_, log, ports_.clock,
                             *sessionHost_, &ports_.system, network_.get(), policies_.get(),
                             foreignWindows_.get(), ports_.sessionLock, browser_.get(), plugins_.get(),
                             &guesses_, &ports_.files},
      values);
  if (!session_->FormCreate()) return;  // no password, no lock: CloseMainForm has run
  currentlyLocked_ = true;
  lockStands_ = false;
  session_->Startup();
  // Every monitor is covered now: a watchdog that held the input since a crash lets it go.
  if (session_ && !session_->Ended() && ports_.watchdog && ports_.watchdog->LockHolds()) {
    shell_->TakeInputGrabs();
    log.Mem(kInputFromWatchdogLine);
  }
  if (session_ && !session_->Ended()) {
    grabWatch_.emplace(ports_.clock.MonotonicMs());
    WatchGrabs(++lockNumber_);
  }
  if (savers_ && !session_->Ended()) {
    log.Mem("Registering screensavers...");
    savers_->LockStarted(settings_.Main().ScreenSavers, [this] {
      if (session_ && !session_->Ended()) session_->FocusBox();
    });
  }
  // Commands that arrived while Startup ran waited for it.
  ports_.loop.Post([this] { DrainCommands(); });
}

void TrayController::WatchGrabs(std::uint64_t lockNumber) {
  if (lockNumber != lockNumber_ || !grabWatch_ || !session_ || session_->Ended() || !shell_) return;
  const core::InputGrabsHeld held = shell_->HeldInputGrabs();
  core::GrabLook look{held.keyboard, held.pointer, {}};
  if ((!held.keyboard || !held.pointer) && ports_.desktopWindows) {
    if (const auto active = ports_.desktopWindows->ActiveWindow()) look.activeWindowClass = active->wmClass;
  }
  const core::GrabWatchStep step = grabWatch_->Look(ports_.clock.MonotonicMs(), look);
  if (step.line) {
    ports_.diagnostics.Mem(*step.line);
    ports_.diagnostics.WriteLog(*step.line);
  }
  if (step.securityEvent) SecurityEvent(*step.securityEvent);
  if (grabWatch_->Stands()) {
    lockStands_ = true;
    grabWatch_.reset();
    return;
  }
  ports_.loop.PostAfter(kGrabLookInterval, [this, lockNumber] { WatchGrabs(lockNumber); });
}

void TrayController::DrainCommands() {
  if (!session_ || session_->Ended()) {
    // Nothing is posted into a lock that no longer exists (or is ending); a launch's commands wait.
    if (!LockScreenExists() && !LockLaunchPending()) DropPending(commands_.Clear());
    return;
  }
  // The lock is to end while a window is open above it: the window closes as if cancelled, its
  // modal call returns, and the end runs on the next look (never inside the window's own loop).
  if (session_->PromptOpen() && commands_.EndPending()) session_->CloseDialogs();
  // A lock still starting or showing a prompt keeps its commands until it is ready again; the
  // queue is looked at again after the command timer's interval.
  while (session_ && session_->AcceptsCommands()) {
    auto command = commands_.TryTake();
    if (!command) return;
    session_->Dispatch(*command);
  }
  if (session_ && !session_->Ended() && commands_.Size() > 0) {
    ports_.loop.PostAfter(kNextCommandInterval, [this] { DrainCommands(); });
  }
}

void TrayController::StorePasswordHash(const std::string& hash, bool iniForm) {
  core::StorePasswordHash(*settings_.Lock(), hash, iniForm);
}

std::string TrayController::ApplyOptions(const core::TBrivakSettings& edited) {
  {
    const auto held = settings_.Lock();
    core::TBrivakSettings& live = *held;
    const core::TBrivakSettings before(live);
    const auto copyRecords = [&live](const core::TBrivakSettings& from) {
      const std::string hash = live.Security.passwordHash;
      live.General = from.General;
      live.Security = from.Security;
      live.Security.passwordHash = hash;
      live.ScreenSavers = from.ScreenSavers;
      live.Logging = from.Logging;
      live.Messages = from.Messages;
      live.Advanced = from.Advanced;
      live.BrivakBar = from.BrivakBar;
    };
    copyRecords(edited);
    try {
      const auto presets = core::SplitAwayMessages(live.Messages.awayMessages);
      if (values_.INI_MODE) {
        live.SaveINI(presets, false);
      } else {
        live.Save(presets, false);
      }
    } catch (const std::exception& e) {
      copyRecords(before);
      ports_.diagnostics.Mem(std::string("EX: ") + e.what());
      return e.what();
    }
    ports_.diagnostics.EventLog().SetDoLog(live.Logging.DoLog);
  }
  SetHotKey();
  // Over a lock the changes take effect at once, as they would at the next lock's start.
  if (session_ && !session_->Ended()) {
    if (savers_) savers_->SettingsChanged(settings_.Main().ScreenSavers);
    session_->ApplyOptions();
  }
  return {};
}

std::vector<std::string> TrayController::RecentCommands() const {
  return remote_ ? remote_->History().Lines() : std::vector<std::string>{};
}

core::HtmlTagValues TrayController::HtmlTagBase() {
  core::HtmlTagValues values;
  const platform::SystemInfo& system = ports_.system;
  const std::int64_t now = ports_.clock.MonotonicMs();
  values.now = ports_.clock.Local();
  values.computerName = values_.theLocalHost.empty() ? system.HostName() : values_.theLocalHost;
  values.systemUptimeSeconds = now / 1000;
  values.internalIP = values_.theLocalIP;
  values.hostIP = values_.theLocalIP;
  values.idleSeconds = static_cast<long long>(di2_.SysIdleTime() / 1000);
  values.winUsername = values_.WinUsername;
  values.masterIP = settings_.Main().Security.masterIP;
  values.timeLockedSeconds = (now - lockedWhen_.load()) / 1000;
  values.appPath = values_.appPath;
  values.workGroup = values_.WorkGroup;
  values.engineVersion = "QtWebEngine";
  core::AddSystemFacts(values, system);
  return values;
}

core::HttpReply TrayController::HandleLocalRequest(const std::string& target) {
  if (!remote_)
    return core::HttpReply{500, "no command server", core::ReplyForm::StatusOnly, {}, {}, false, {}};
  core::HttpRequest request;
  request.method = "GET";
  request.target = target;
  request.remoteAddress = "127.0.0.1";
  request.fromLockPage = true;
  return remote_->HandleLocal(request);
}

void TrayController::WriteStartupData() {
  if (startup_) startup_->WriteStartupData(settings_.Main().General.StartupMode, options_.runoncekey);
}

ShellContext TrayController::Shell() {
  return ShellContext{
      .log = Log(),
      .clock = ports_.clock,
      .files = ports_.files,
      .values = values_,
      .settings = settings_.Main(),
      .users = *userList_,
      .reporter = Reporter(),
      .plugins = plugins_.get(),
      .savers = savers_.get(),
      .guesses = &guesses_,
      .httpPort = HttpPort(),
      .storePasswordHash = [this](const std::string& hash,
                                  bool iniForm) { StorePasswordHash(hash, iniForm); },
      .applyOptions = [this](const core::TBrivakSettings& edited) { return ApplyOptions(edited); },
      .exitProgram = [this] { ExitBrivak(); },
      .lockScreenExists = [this] { return LockScreenExists(); },
      .securityEvent = [this](const std::string& text) { SecurityEvent(text); },
      .recentCommands = [this] { return RecentCommands(); },
      .removableVolumes = [this] { return RemovableVolumes(); },
      .htmlTagBase = [this] { return HtmlTagBase(); },
      .localRequest = [this](const std::string& target) { return HandleLocalRequest(target); },
      .postCommand = [this](core::LockCommand command) { return RequestCommand(std::move(command)); },
      .tlsFingerprint = remote_ ? remote_->TlsFingerprint() : std::string()};
}

void TrayController::SecurityEvent(const std::string& text) {
  if (remote_) remote_->Events().SecurityEvent(text, EventSettings());
}

// The end of a lock from outside the lock screen (tray exit, end of session).
void TrayController::ShutDown() {
  if (session_ && !session_->Ended()) session_->ShutDown();
}

// Called by the session as the last step of its ShutDown (or when its form creation refused).
// The session and its window are destroyed later, on the loop: the caller is still running.
void TrayController::CloseMainForm() {
  auto& log = ports_.diagnostics;
  log.Mem("Closing window...");
  log.Debug("begin CloseMainForm");
  SaveSettings();
  log.TrayConsole().savedebugdump();
  DropPending(commands_.Clear());
  currentlyLocked_ = false;
  lockStands_ = false;
  grabWatch_.reset();
  lockScreenExists_ = false;
  shuttingdown_ = false;
  log.TrayConsole().SetLockScreenExists(false);
  // The lock screen is hidden already; the watchdog's covers go too.
  if (lockState_) lockState_->Clear();
  if (ports_.watchdog) ports_.watchdog->LockEnds();
  ports_.lockScreens.HideReadyCovers();
  ports_.loop.Post([this] { DestroyLock(); });
  log.Debug("end CloseMainForm");
  if (terminateAfterLock_) {
    FormClose();
    ports_.loop.Quit();
    return;
  }
  ports_.loop.PostAfter(kBackToTrayDelay, [this] { Timer2Timer(); });
}

void TrayController::DropPending(std::vector<core::LockCommand> pending) {
  for (const core::LockCommand& command : pending) {
    if (command.word != "remotemessage") continue;
    const core::RemoteNoteBalloon balloon = core::BalloonFor(command.message);
    ShowBalloon(balloon.title, balloon.text, balloon.seconds);
  }
}

void TrayController::ShowBalloon(const std::string& title, const std::string& text, int seconds) {
  ports_.loop.Post([this, title, text, seconds] {
    if (showBalloon_) {
      showBalloon_(title, text, seconds);
    } else {
      ports_.diagnostics.Mem(title + ": " + text);
    }
  });
}

void TrayController::DestroyLock() {
  if (!session_ || !session_->Ended()) return;  // a new lock was started meanwhile
  shell_->SetEvents(nullptr);
  session_.reset();
  browser_.reset();  // the page's view lives in the shell's window
  shell_.reset();
  sessionHost_.reset();
}

void TrayController::SystemSleep(bool hibernate, platform::PowerActions::Done done) {
  if (!ports_.powerActions) {
    done({false, "no power service in this build"});
    return;
  }
  if (!LockScreenExists()) StartLockLaunch(startMethod_);
  SleepWhenCovered(hibernate, std::move(done), ports_.clock.MonotonicMs() + kCoverWait.count());
}

// Waits on the loop (never blocking it) until the lock has finished its start: every monitor is
// covered by then.
void TrayController::SleepWhenCovered(bool hibernate, platform::PowerActions::Done done, std::int64_t deadlineMs) {
  auto& log = ports_.diagnostics;
  const bool covered = session_ && !session_->Ended() && session_->Ready();
  if (!covered) {
    if (ports_.clock.MonotonicMs() >= deadlineMs) {
      log.WriteLog(hibernate ? "Hibernate not requested: the screens could not be locked first."
                             : "Stand By not requested: the screens could not be locked first.");
      done({false, "the screens could not be locked first"});
      return;
    }
    ports_.loop.PostAfter(std::chrono::milliseconds(20), [this, hibernate, done = std::move(done), deadlineMs]() mutable {
      SleepWhenCovered(hibernate, std::move(done), deadlineMs);
    });
    return;
  }
  if (!session_->BrivakLocked()) session_->LockBrivak();
  log.WriteLog(hibernate ? "System going into Hibernate" : "System going into Stand By");
  auto answer = [this, hibernate, done = std::move(done)](platform::PowerOutcome outcome) {
    if (!outcome.accepted) {
      ports_.diagnostics.WriteLog((hibernate ? "Hibernate failed: " : "Stand By failed: ") + outcome.error);
    }
    done(std::move(outcome));
  };
  if (hibernate) {
    ports_.powerActions->Hibernate(std::move(answer));
  } else {
    ports_.powerActions->Suspend(std::move(answer));
  }
}

void TrayController::LaunchFromTray() { StartLockLaunch("System Tray"); }

void TrayController::TurnOnSecurity() {
  secure_ = true;
  ports_.diagnostics.Mem("Secure mode on");
  StartLockLaunch("System Tray");
}

void TrayController::ExitBrivak() {
  canCloseBrivak_ = true;
  if (EndThroughLock()) return;  // the lock ends first; its CloseMainForm ends the program
  FormClose();
  ports_.loop.Quit();
}

void TrayController::SetHotKey() {
  core::GeneralSettings general;
  { general = settings_.Lock()->General; }
  auto& hotkeys = ports_.hotkeys;
  hotkeys.UnregisterAll();
  for (const auto& item : core::HotKeyItems(general, ports_.diagnostics.TrayConsole().SHOW_DEBUG.load())) {
    // A combination another program holds stays unregistered; nothing is reported.
    hotkeys.Register(item.id, static_cast<std::uint32_t>(item.virtKey), item.modifiers);
  }
}

std::string TrayController::HotKeyText() const {
  return core::GetHotKeyText(settings_.Lock()->General);
}

void TrayController::SaveSettings() {
  const auto settings = settings_.Lock();
  try {
    const auto presets = core::SplitAwayMessages(settings->Messages.awayMessages);
    if (values_.INI_MODE) {
      settings->SaveINI(presets, shuttingdown_.load());
    } else {
      settings->Save(presets, shuttingdown_.load());
    }
  } catch (const std::exception& e) {
    ports_.diagnostics.Mem(std::string("EX: ") + e.what());
  }
}

// The timed termination of "-runfor": every period, a running lock is ended with "terminate"
// (which ends the program after the lock's own end); in the tray a tick does nothing and the timer
// keeps running.
void TrayController::ArmQuitTimer() {
  if (options_.runForMinutes <= 0) return;
  ports_.loop.PostAfter(std::chrono::minutes(options_.runForMinutes), [this] { QuitTimerTimer(); });
}

void TrayController::QuitTimerTimer() {
  if (CurrentlyLocked()) RequestCommand({"terminate", "", {}});
  ArmQuitTimer();
}

void TrayController::HideStartupConsole() {
  if (!std::exchange(startupConsoleShown_, false)) return;
  if (startupConsole_) startupConsole_(false);
}

void TrayController::Timer2Timer() {
  HideStartupConsole();
  ports_.diagnostics.TrayConsole().savedebugdump();
  canCloseBrivak_ = true;
  if (backToTray_) backToTray_();
  mainTimer_.Enable();
}

// The idle lock's launch: at once, on the MainTimer tick that decided it, then "focus" to the new
// lock screen. The covers are override-redirect windows above everything, so no other window needs
// to be pushed down first.
void TrayController::IdleLockNow() {
  startMethod_ = "Idle Timeout";
  CoverForLock();
  Timer1Timer();
  RequestCommand({"focus", "", {}});
}

void TrayController::FormClose() {
  if (closed_) return;
  closed_ = true;
  ports_.diagnostics.Debug("FrmBrivak closing..");
  // The loop ends with the program: plug-ins asked to stop that still run do not get their 3 s.
  if (plugins_) plugins_->EndStoppedNow();
}

}  // namespace brivak::app
