// The locker's controller while no lock screen is shown: the start-up after the single-instance
// check, the lock launch, the return to the tray and the messages from other processes. It is the
// logic of the tray form; the desktop shell (tray icon, console window, lock screen) plugs into it.
//
// Threads: runs on the program's one main thread (the MainLoop's). Network threads use only the
// methods marked thread-safe, which read atomics or copies taken under the settings lock and hand
// every change to the main loop.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/UserList.h"
#include "platform/Clock.h"
#include "platform/DesktopSettings.h"
#include "platform/DesktopWindows.h"
#include "platform/FileSystem.h"
#include "platform/HotkeyRegistrar.h"
#include "platform/IdleSource.h"
#include "platform/Instance.h"
#include "platform/LockWatchdog.h"
#include "platform/MediaWatch.h"
#include "platform/MonitorPower.h"
#include "platform/NetworkSwitch.h"
#include "platform/Paths.h"
#include "platform/PowerActions.h"
#include "platform/PowerEvents.h"
#include "platform/Processes.h"
#include "platform/RegistryStore.h"
#include "platform/SessionLock.h"
#include "platform/SystemInfo.h"
#include "proj/app/LockStateFile.h"
#include "proj/app/MainLoop.h"
#include "proj/app/MainTimer.h"
#include "proj/app/ProgramValues.h"
#include "proj/app/SharedSettings.h"
#include "proj/app/ShellContext.h"
#include "proj/app/RemoteControl.h"
#include "proj/app/ScreenSaverControl.h"
#include "platform/SaverFiles.h"
#include "proj/app/StartupRegistrar.h"
#include "proj/app/UsbTriggers.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/core/entry/CommandLine.h"
#include "proj/core/remote/CommandQueue.h"
#include "proj/core/hardening/DesktopPolicies.h"
#include "proj/core/idle/DetectIdle.h"
#include "proj/core/logs/Diagnostics.h"
#include "proj/core/hardening/ForeignWindows.h"
#include "proj/core/layout/HtmlTags.h"
#include "proj/core/layout/LayoutBrowser.h"
#include "proj/core/lock/GrabWatch.h"
#include "proj/core/lock/LockSession.h"
#include "proj/core/lock/LockShell.h"
#include "proj/core/layout/Plugins.h"
#include "proj/core/remote/RemoteCommandHandler.h"
#include "proj/core/remote/RemoteEvents.h"

namespace brivak::app {

// What the controller uses of the system. The references must outlive the controller.
struct TrayPorts {
  const platform::Paths& paths;
  const platform::SystemInfo& system;
  const platform::Clock& clock;
  platform::RegistryStore& registry;
  platform::Processes& processes;
  core::Diagnostics& diagnostics;
  MainLoop& loop;
  RemotePorts remotePorts;
  LockScreenFactory& lockScreens;
  platform::HotkeyRegistrar& hotkeys;  // the lock hotkey (id 0) and, with -showdebug, Alt+Esc (id 1)
  platform::FileSystem& files;         // settings, user list, layout copies
  // The session's idle time (idle lock, /query); null: the system cannot tell, idle reads 0.
  const platform::IdleSource* idle = nullptr;
  // Volumes mounted and unmounted (the removable-media watcher `FUsb`); null: none are watched.
  platform::MediaWatch* media = nullptr;
  // Suspend, resume, battery and power source (the computer-information component `compinfo`);
  // null: none are reported.
  platform::PowerEvents* power = nullptr;
  // Keeps a lock closed when this program dies while locked; null: none (a crash shows the desktop).
  platform::LockWatchdog* watchdog = nullptr;
  // The saver windows above the lock screen; null: no screen savers.
  SaverDisplay* savers = nullptr;
  // Standby and hibernation (logind); null: none in this build (the requests say so).
  platform::PowerActions* powerActions = nullptr;
  // The network suspension's switch (NetworkManager); null: `suspendNetwork` does nothing.
  platform::NetworkSwitch* network = nullptr;
  // The monitors' power (DPMS); null: "Monitor Off" says it cannot.
  platform::MonitorPower* monitorPower = nullptr;
  // The desktop settings a lock changes and restores (GSettings, dunst); null: none are changed.
  platform::DesktopSettings* desktopSettings = nullptr;
  // Other programs' windows (task managers, auto-minimise); null: left alone.
  platform::DesktopWindows* desktopWindows = nullptr;
  // The desktop session's own lock (logind); null: UseWinLockStartup says there is none.
  platform::SessionLock* sessionLock = nullptr;
  // The start-up registration of this platform (the program's location, the log-on entry, the
  // browser emulation level); null: none is written.
  StartupRegistrar* startup = nullptr;
  // Windows: the system's .scr files that the saver search lists; null: the XScreenSaver hacks.
  const platform::SaverFiles* saverFiles = nullptr;
};

// The Windows program's timer intervals, kept so that the timing users see stays the same.
inline constexpr std::chrono::milliseconds kLockLaunchDelay{10};   // Timer1
inline constexpr std::chrono::milliseconds kBackToTrayDelay{500};  // Timer2
inline constexpr std::chrono::milliseconds kSelfTestTimeout{800};
inline constexpr std::chrono::milliseconds kNextCommandInterval{100};  // NextCommandTimer
inline constexpr std::chrono::milliseconds kGrabLookInterval{100};

// Console texts of the lock's watchdog.
inline constexpr const char* kNoWatchdogLine = "No watchdog: a crash while locked would show the desktop.";
inline constexpr const char* kLockedAgainLine = "Brivak was stopped while locked: locking again.";
inline constexpr const char* kInputFromWatchdogLine = "Keyboard and mouse taken over from the watchdog.";
inline constexpr const char* kHandOverLine =
    "Stop request while locked: the watchdog keeps the screens covered until the next start locks.";
// The record of a network suspension in the data folder, while it lasts.
inline constexpr const char* kNetworkStateFileName = "network.state";
// The start method of a lock taken up again after the program ended while locked.
inline constexpr const char* kLockedAgainMethod = "Locked again after a stop while locked";

// "<data root>/Brivak 3.0/".
std::string AppDataFolder(const platform::Paths& paths);

class TrayController {
 public:
  explicit TrayController(TrayPorts ports);
  ~TrayController();

  // The start-up after the single-instance check, up to the choice between locking at once and
  // waiting in the tray. Throws std::runtime_error when the data folder cannot be had.
  void FormCreate(const std::vector<std::string>& args);

  // A message from another process of the locker; main thread.
  void OnInstanceMessage(const platform::InstanceMessage& message);
  // Closes as the end of the desktop session does (a running lock ends first).
  void OnEndSession();
  // The end of the desktop session (message 17) or SIGTERM, SIGINT, SIGHUP: out of a lock as
  // OnEndSession; while a lock exists it is handed over to the watchdog, as a stop request ("/r")
  // does: nothing but the password ends a lock.
  void OnTerminationRequest();
  // Starts the lock launch (Timer1) with the given start method; main thread. While a lock screen
  // exists the launch only brings it to the front.
  void StartLockLaunch(const std::string& startMethod);

  // The tray menu and the desktop shell; main thread.
  // "Launch Brivak" (menu item, double-click): a lock launch with startMethod "System Tray".
  void LaunchFromTray();
  // `SystemStandby` / `SystemHibernate`: the machine is locked first, so that it wakes locked (a
  // lock launch when none exists; a lock unlocked in place locks again), and once every monitor is
  // covered the power service is asked. The event log says "System going into Stand By" (or
  // "System going into Hibernate") before the request and the failure after a refusal. `done` gets
  // the outcome once, on the main thread.
  void SystemStandby(platform::PowerActions::Done done) { SystemSleep(false, std::move(done)); }
  void SystemHibernate(platform::PowerActions::Done done) { SystemSleep(true, std::move(done)); }
  // How long a power request waits for the lock to cover the monitors.
  static constexpr std::chrono::milliseconds kCoverWait{5000};
  // "Exit Brivak": ends a running lock, then the program. The shell asks for the password first
  // when RequirePasswordToExit says so.
  void ExitBrivak();
  // "Turn on Security": secure mode from now on (console "Secure mode on").
  void TurnOnSecurity();
  bool Secure() const { return secure_; }
  // `SetHotKey`: registers the lock hotkey from the settings (and Alt+Esc with -showdebug); called
  // at start-up and after the options change. An index outside A-Z registers nothing.
  void SetHotKey();
  // The hotkey as text ("Ctrl + Alt + S") for the balloon "Double click or press " + text + " to lock.".
  std::string HotKeyText() const;
  // The tray balloon's text after a lock ended.
  std::string BalloonText() const { return "Double click or press " + HotKeyText() + " to lock."; }
  // The running lock, or null (main thread). Valid until the lock ends; do not keep it.
  core::LockSession* Session() { return session_.get(); }
  core::LockShell* LockScreen() { return shell_.get(); }
  // Called after the return to the tray (Timer2), e.g. to show the balloon; main thread.
  void SetBackToTrayHandler(std::function<void()> handler) { backToTray_ = std::move(handler); }
  // Shows (true) or hides (false) the console window: shown once the settings are read unless
  // `HideStartupConsole`, hidden again when the lock launches or the start-up ends in the tray. A
  // console the user opened from the tray menu is left alone. Main thread.
  void SetStartupConsoleHandler(std::function<void(bool shown)> handler) {
    startupConsole_ = std::move(handler);
  }
  // Whether the start-up console is shown now (for the shell and tests).
  bool StartupConsoleShown() const { return startupConsoleShown_; }
  // The tray balloon of the idle warning: shown (title, text, seconds) and withdrawn; main thread.
  // Without handlers the balloon goes to the console.
  void SetBalloonHandlers(std::function<void(const std::string&, const std::string&, int)> show,
                          std::function<void()> hide) {
    showBalloon_ = std::move(show);
    hideBalloon_ = std::move(hide);
  }
  // The idle detector `di2`: the session's idle time for the idle lock and /query, and the
  // program's own idle time, which the desktop shell feeds (thread-safe).
  core::TmcDetectIdle& IdleDetector() { return di2_; }
  const MainTimer& IdleSupervision() const { return mainTimer_; }
  // The lock screen's screen savers (search, menu, start-up and idle saver); null without a
  // saver display. Main thread.
  ScreenSaverControl* ScreenSavers() { return savers_.get(); }
  // The layout plug-ins of the run (null before the end of FormCreate). Main thread.
  core::Plugins* Plugins() { return plugins_.get(); }
  // The removable volumes mounted now, also those mounted before the start (main thread).
  std::vector<std::string> RemovableVolumes() const {
    return FUsb_ ? FUsb_->RemovableVolumes() : std::vector<std::string>{};
  }

  // Thread-safe: shows the tray balloon (or the console line without a handler) on the main loop.
  void ShowBalloon(const std::string& title, const std::string& text, int seconds);

  // Thread-safe requests from the network side. A lock launch covers the screens on the main
  // thread's next turn, before the launch itself.
  void RequestLockLaunch();
  void RequestLayoutFile(const std::string& path);
  bool RequestCommand(core::LockCommand command);
  core::RemoteSettingsSnapshot RemoteSnapshot() const;
  core::EventReportSettings EventSettings() const;
  bool CurrentlyLocked() const { return currentlyLocked_.load(); }
  // The lock holds the keyboard and the pointer (it has since its start): only then is the
  // machine reported locked to the network.
  bool LockStands() const { return lockStands_.load(); }
  bool LockScreenExists() const { return lockScreenExists_.load(); }
  // A lock launch was asked for and its lock screen does not exist yet: commands posted now wait
  // in the queue for it.
  bool LockLaunchPending() const { return lockLaunchPending_.load(); }
  bool ShuttingDown() const { return shuttingdown_.load(); }
  std::int64_t LockedWhen() const { return lockedWhen_.load(); }

  // Set during start-up; read-only afterwards (any thread).
  const ProgramValues& Values() const { return values_; }
  const core::StartOptions& Options() const { return options_; }
  core::Diagnostics& Log() { return ports_.diagnostics; }
  const platform::Clock& Clock() const { return ports_.clock; }
  const platform::SystemInfo& System() const { return ports_.system; }
  MainLoop& Loop() { return ports_.loop; }
  const UserList& Users() const { return *userList_; }
  // The guess throttle of every way in (any thread).
  core::GuessThrottle& Guesses() { return guesses_; }
  // Main thread only. Reads need no lock on the main thread; writes that network threads may
  // see go through StorePasswordHash or the controller's own methods, which hold the lock.
  core::TBrivakSettings& Settings() { return settings_.Main(); }
  // The program's user-list accessor, for the account dialogs (the file is the shared state).
  UserList& EditableUsers() { return *userList_; }
  // Sets the master password hash and saves the settings to one form (INI or registry), under
  // the lock the network threads read the settings with. Throws std::runtime_error when the form
  // cannot be written; the old hash is then kept. Main thread.
  void StorePasswordHash(const std::string& hash, bool iniForm);
  // Sends a security event to the master station with the current report settings. Main thread.
  void SecurityEvent(const std::string& text);
  // The event sender of the servers; exists from the servers' start in FormCreate on.
  core::EventReporter& Reporter() { return remote_->Events(); }
  bool ExitOnClick() const { return ExitOnClick_; }
  // `WriteStartupData` with the current StartupMode (the end of a lock outside INI mode). Throws
  // std::exception when the entries cannot be written. Main thread.
  void WriteStartupData();
  // Applies the options dialog's edited settings to the live ones (all but the master password,
  // which its own dialog stores) and saves them to the store in use, then registers the hotkey
  // again. Returns the error text when they could not be saved; the settings are then unchanged.
  std::string ApplyOptions(const core::TBrivakSettings& edited);
  // The remote commands served this run, oldest first (the last 100).
  std::vector<std::string> RecentCommands() const;
  // The command server's port once started (0 before).
  std::uint16_t HttpPort() const { return remote_ ? remote_->HttpPort() : 0; }
  // The file system the layout copies are written through.
  platform::FileSystem& Files() { return ports_.files; }
  // The program's part of an HTML layout's tag values (names, addresses, idle and lock times,
  // system figures). Main thread.
  core::HtmlTagValues HtmlTagBase();
  // The command server's handler asked in process, as a GET of `target` from 127.0.0.1: the lock
  // page's unlock form, answered without a connection. Main thread.
  core::HttpReply HandleLocalRequest(const std::string& target);
  // What the lock screens, the prompts and the administrator's windows use of the program (the
  // servers must have started: the end of FormCreate). Main thread.
  ShellContext Shell();

 private:
  void SetDirectories();
  void StartServers();
  // The lock launch (Timer1) after the ready covers went up; main thread.
  void ScheduleLockLaunch();
  void CoverForLock();
  void Timer1Timer();
  void Timer2Timer();
  void IdleLockNow();
  void CreateUsbWatcher();
  void compinfoPowerBroadcast(platform::PowerEvent event);
  void ArmQuitTimer();
  void QuitTimerTimer();
  void DrainCommands();
  // Looks at the new lock's grabs until both are held (GrabWatch), every kGrabLookInterval.
  void WatchGrabs(std::uint64_t lockNumber);
  // A stop while a lock exists: the watchdog keeps the screens covered and the input held until
  // the next start locks again; the program ends without undoing the lock. False without a lock.
  bool HandOverLock();
  void ShutDown();
  // The program's end while a lock exists: true when the lock ends first (its CloseMainForm then
  // ends the program); false when there is no lock to end.
  bool EndThroughLock();
  void CloseMainForm();
  void SaveSettings();
  void FormClose();
  void DestroyLock();
  void SystemSleep(bool hibernate, platform::PowerActions::Done done);
  void SleepWhenCovered(bool hibernate, platform::PowerActions::Done done, std::int64_t deadlineMs);
  // Commands no lock will run any more: the remote notes among them go to the balloon.
  void DropPending(std::vector<core::LockCommand> pending);
  class SessionHost;

  TrayPorts ports_;
  core::TmcDetectIdle di2_;
  MainTimer mainTimer_;
  std::function<void(const std::string&, const std::string&, int)> showBalloon_;
  std::function<void()> hideBalloon_;
  ProgramValues values_;
  core::StartOptions options_;
  std::string startMethod_ = "Default";
  bool secure_ = false;
  std::unique_ptr<UserList> userList_;
  SharedSettings settings_;  // read by the network threads under its lock
  // The one guess throttle of every way in (thread-safe; shared by the server and the prompts).
  core::GuessThrottle guesses_{ports_.clock};
  std::unique_ptr<RemoteControl> remote_;
  StartupRegistrar* startup_ = nullptr;  // ports_.startup
  std::unique_ptr<UsbTriggers> FUsb_;
  std::unique_ptr<ScreenSaverControl> savers_;
  bool bPowerSuspended_ = false;  // between a suspend and the next resume
  std::unique_ptr<LockStateFile> lockState_;
  std::unique_ptr<core::NetworkSuspension> network_;  // exists when ports_.network does
  std::unique_ptr<core::DesktopPolicies> policies_;   // exists when ports_.desktopSettings does
  std::unique_ptr<core::ForeignWindows> foreignWindows_;  // exists when ports_.desktopWindows does
  std::unique_ptr<core::Plugins> plugins_;  // the layout plug-ins; exists from the end of FormCreate
  core::CommandQueue commands_;
  bool canCloseBrivak_ = false;
  bool ExitOnClick_ = false;
  bool closed_ = false;
  bool terminateAfterLock_ = false;  // the program ends when the running lock has ended
  std::atomic<bool> currentlyLocked_{false};
  std::atomic<bool> lockScreenExists_{false};
  std::atomic<bool> lockLaunchPending_{false};
  std::atomic<bool> lockStands_{false};
  std::optional<core::GrabWatch> grabWatch_;  // the running lock's, until it stands
  std::uint64_t lockNumber_ = 0;              // counts the locks of the run
  std::atomic<bool> shuttingdown_{false};
  std::atomic<std::int64_t> lockedWhen_{0};
  // One lock: its window, its session and what they use. Destroyed together, on the main loop,
  // after CloseMainForm returned.
  std::unique_ptr<SessionHost> sessionHost_;
  std::unique_ptr<core::LayoutBrowser> browser_;  // inside shell_'s window: destroyed before it
  std::unique_ptr<core::LockShell> shell_;
  std::unique_ptr<core::LockSession> session_;
  std::function<void()> backToTray_;
  std::function<void(bool)> startupConsole_;
  bool startupConsoleShown_ = false;
  // Hides the console that the start-up showed; harmless when none is shown.
  void HideStartupConsole();
};

}  // namespace brivak::app
