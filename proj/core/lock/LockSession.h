// One lock, from the creation of the lock screen to the end of ShutDown: its start-up, the two
// sub-states (locked, unlocked in place with the re-lock countdown), the unlock box, "Unlock &
// Exit" and the dispatcher of the command queue. The logic of the lock screen form; the window
// itself is a LockShell.
//
// Threads: main thread only. Commands from other threads go through the host's queue and reach
// Dispatch on the main thread.
//
// Lifetime: the owner creates the session, calls FormCreate and (when it returns true) Startup,
// hands it commands once Ready(), and destroys it after the host's CloseMainForm has returned
// (never from inside a call of the session). Every change Startup makes to the desktop is undone
// by ShutDown, in reverse order; ShutDown runs once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/UserList.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/SessionLock.h"
#include "platform/SystemInfo.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/core/remote/CommandQueue.h"
#include "proj/core/remote/GuessThrottle.h"
#include "proj/core/hardening/DesktopPolicies.h"
#include "proj/core/logs/Diagnostics.h"
#include "proj/core/hardening/ForeignWindows.h"
#include "proj/core/lock/KeyDecisions.h"
#include "proj/core/layout/LayoutBrowser.h"
#include "proj/core/lock/LockShell.h"
#include "proj/core/hardening/NetworkSuspension.h"
#include "proj/core/layout/Plugins.h"
#include "proj/core/lock/RelockCountdown.h"
#include "proj/core/lock/RightClickGesture.h"
#include "proj/core/lock/VisitorMessages.h"

namespace brivak::core {

// What the session asks of the program around it (the tray controller). Main thread.
class LockHost {
 public:
  virtual ~LockHost() = default;
  // Posts a command word into the command queue (it comes back through Dispatch).
  virtual void PostCommand(LockCommand command) = 0;
  // `SecurityEvent`: logged and reported to the master station as the settings say.
  virtual void SecurityEvent(std::string_view text) = 0;
  // Saves the settings in the program's store: the INI form in INI mode, else the registry form.
  virtual void SaveSettings() = 0;
  // The lock is ending: the program is no longer locked (CurrentlyLocked false).
  virtual void LockEnding() = 0;
  // `CloseMainForm`: the last call of a lock (also when FormCreate refuses). The host closes the
  // window and destroys the session afterwards, never from inside this call.
  virtual void CloseMainForm() = 0;
  // The whole program ends after this lock ("terminate", killOnClose, the RunOnce restart).
  virtual void TerminateApp() = 0;
  // `SystemStandby` / `SystemHibernate` (the lock is locked already); the outcome goes to the
  // event log. `MonitorOff`: the monitors' power off (DPMS).
  virtual void SystemStandby() = 0;
  virtual void SystemHibernate() = 0;
  virtual void MonitorOff() = 0;
  // `WriteStartupData` at the end of a lock outside INI mode: the program's location and the
  // log-on entry of StartupMode. Throws std::exception when they cannot be written.
  virtual void WriteStartupData() = 0;
  // A layout chosen from the menu: LayoutMode and LayoutFile set in the live settings (under the
  // lock the network threads read them with); the session saves and applies them.
  virtual void SetLayout(int layoutMode, const std::string& layoutFile) = 0;
  // A saver chosen from the lock screen's menu runs above the lock (`screensaverClick`).
  virtual void RunScreenSaver(const std::string& path) = 0;
};

// The program-wide values a lock reads; copied at construction.
struct LockSessionValues {
  std::string startMethod = "Default";  // "Hotkey", "System Tray", ...
  std::string paramstring;              // the command line as one text
  std::string WinUsername;
  bool isAdmin = false;
  bool secure = false;
  bool INI_MODE = false;
  bool killOnClose = false;
  bool runoncekey = false;
  bool noprompt = false;
  std::string appData;       // "<data root>/Brivak 3.0/": the SLF fallback layout lives below it
  std::string appPath;       // the program folder, ending in "/": help, readme and the layout guide
  std::string layOutToLoad;  // "-goto": a layout file for this lock, or an address ("://")
};

// The references must outlive the session.
struct LockSessionPorts {
  // The lock screen in its three parts (often one object, a LockShell).
  LockWindows& lockWindows;
  LockDialogs& dialogs;
  LockPanel& panel;
  TBrivakSettings& settings;
  const UserList& users;
  Diagnostics& diagnostics;
  const platform::Clock& clock;
  LockHost& host;
  // The facts of the system-information panel (processor, memory, battery); null shows only the
  // clock and the idle time.
  const platform::SystemInfo* system = nullptr;
  // The network suspension (`suspendNetwork`); null: none in this build.
  NetworkSuspension* network = nullptr;
  // The desktop settings a lock changes (AutoRun, AutoPlay, notifications), with their record;
  // null: none are changed.
  DesktopPolicies* policies = nullptr;
  // Other programs' windows (task managers, auto-minimise, minimise before the lock); null: left
  // alone.
  ForeignWindows* windows = nullptr;
  // The desktop session's own lock (`UseWinLockStartup`); null: none on this system.
  platform::SessionLock* sessionLock = nullptr;
  // The layout browser of HTML layouts; null: HTML layouts fall back to the SLF layout.
  LayoutBrowser* browser = nullptr;
  // The layout plug-ins (the program's; they outlive the lock); null: none are started.
  Plugins* plugins = nullptr;
  // The program's guess throttle, shared with the command server; null: guesses are not slowed.
  GuessThrottle* guesses = nullptr;
  // The files the lock writes (an edited layout); null: the layout editor cannot save.
  platform::FileSystem* files = nullptr;
};

// A refused unlock at this machine (the lock page's form or the SLF box), for the layout to show:
// the user name given, the seconds before the next guess is checked, and the refusals of this lock.
struct UnlockRefusal {
  std::string user;
  int waitSeconds = 0;
  int count = 0;
};

// The SLF layout used when the configured one cannot be shown, relative to appData.
inline constexpr const char* kFallbackSlfLayout = "layouts/slf/simple.ini";
// The HTML layout used when the configured one (LayoutMode 1) does not exist, relative to appData.
inline constexpr const char* kFallbackHtmlLayout = "layouts/html/morvaneblue.html";

class LockSession final : public LockEvents, public LayoutBrowserEvents {
 public:
  // Attaches itself to the shell's events.
  LockSession(LockSessionPorts ports, LockSessionValues values);
  // Detaches from the shell.
  ~LockSession() override;
  LockSession(const LockSession&) = delete;
  LockSession& operator=(const LockSession&) = delete;

  // Form creation: without a stored master password, the first-time dialog; when still none is
  // stored, no lock starts: the host's CloseMainForm is called and the result is false.
  bool FormCreate();
  // The start of the lock (hardening, layout, covers); Ready() afterwards.
  void Startup();
  // Ends the lock: every change of Startup undone in reverse, then the host's CloseMainForm. Runs
  // once: a later call, or one made while it runs (by an event a dialog inside it pumps), does
  // nothing.
  void ShutDown();
  // One command of the queue. The owner hands commands only while AcceptsCommands() and keeps them
  // queued otherwise; a command given at another time is ignored (debug line).
  void Dispatch(const LockCommand& command);
  // Startup has finished, no prompt of the session is open and ShutDown has not started.
  bool AcceptsCommands() const { return brivakReady_ && !promptOpen_ && !ended_; }

  // The export window for the volume at `mountPoint` above the lock (the caller authorised it);
  // commands wait while it is open.
  void RunExportDialog(const std::string& mountPoint);
  // The lock is to end ("shutdown" or "terminate" waits in the queue): every window open above
  // it closes as if cancelled, so that its modal call returns and the queue goes on.
  void CloseDialogs();

  // "Unlock Brivak" in place: Authorize("unlock Brivak", 2), then the 300-second countdown.
  void UnlockBrivak() override;
  // Locks again (countdown end, power actions): "Brivak Locked" in the event log.
  void LockBrivak();
  // "Unlock & Exit" (menu, Alt+F4, Alt+F1, close query). While locked: the authorisation, then
  // "shutdown" is posted (refused: FocusBox). Unlocked in place: ShutDown at once. At most one
  // prompt at a time: a call while one is open does nothing.
  void UnlockAndExit() override;
  // The password guard: passes at once while unlocked in place, else the shell's prompt.
  bool Authorize(const std::string& activity, int level) override;
  // A question box (OK, Cancel) of the lock screen; commands wait while it is open. False (Cancel)
  // when another prompt is open or the lock is ending.
  bool Confirm(const std::string& text, const std::string& caption, MessageIcon icon);
  // The unlock box: the page's form while an HTML layout is shown, else the SLF edits.
  void FocusBox();

  // LockEvents.
  void OnUnlockOk(const std::string& user, const std::string& password) override;
  void OnChangePassword() override;
  void OnLeaveMessage() override;
  bool OnCloseQuery() override;
  KeyDecision OnLockKey(const KeyEvent& event) override;
  void OnLockTimer() override;
  void OnStatusTick() override;
  void OnMenuCommand(LockMenuCommand command) override;
  void OnRightButton() override;
  void OnPointerMoved(int x, int y) override;
  void OnMessageCountClicked() override;
  void OnIdleLabelClicked() override;
  void OnConsoleToggle() override;
  void OnNetworkButton() override;
  // A layout from the menu: Authorize("change layouts", 2) while locked, then saved and applied.
  void OnLayoutChosen(const std::string& path) override;
  // A saver from the menu: Authorize("change screensavers", 2) while locked (1 with
  // UserChangeSS), then it runs.
  void OnScreenSaverChosen(const std::string& path) override;

  // LayoutBrowserEvents.
  HtmlPageFacts PageFacts() override;
  void OnHtmlLayoutFailed(const std::string& why) override;
  void OnPluginError(const std::string& caption) override;
  void PostPageCommand(const std::string& word) override;
  void OnBrowserRightClick() override;
  void OnLeavingLayout() override;

  // Visitor notes. `LeaveAMessage`: the note form; true when a note was left.
  bool LeaveAMessage();
  // "View Messages": Authorize("read messages", 2) while locked, then the reader.
  void ViewMessages();
  // "Change Away Message": Authorize("change away message", 1), the picker without its countdown,
  // then the layout is refreshed.
  void ChangeAwayMessage();
  // `RefreshLayout`: the layout the settings name now, applied anew (F5, a changed layout file).
  void RefreshLayout();
  // The settings were changed over this lock: the bar's colour, font and visibility, the system
  // panel, the task-manager scan, the network suspension and the layout follow them at once.
  void ApplyOptions();
  // The network part of `BrivakSettingsApply`: suspends once per lock when `suspendNetwork` is on.
  void SuspendNetworkIfAsked();
  // Suspends or restores the network and shows the state on the bar; a suspension's restore joins
  // the journal once per lock.
  void ToggleNetwork(bool restore);
  // The task-manager part of `BrivakSettingsApply`: TaskMgrTimer runs while `StopTaskMgr` is on,
  // every `TaskMgrScanTime` ms; its stop joins the journal once per lock.
  void ApplyTaskMgrTimer();
  // `LockWorkStation` (`UseWinLockStartup`): logind's LockSession of this session; the outcome
  // goes to the console (a failure) or the debug trace.
  void LockWorkStation();
  const TMessageList& Messages() const { return tml_; }

  // State.
  bool BrivakLocked() const { return brivakLocked_; }
  bool Ready() const { return brivakReady_; }
  bool ShuttingDown() const { return shuttingdown_; }
  // ShutDown has started (or FormCreate refused): the session waits for its destruction.
  bool Ended() const { return ended_; }
  bool AllowClose() const { return allowClose_; }
  bool TerminateApp() const { return terminateApp_; }
  bool PromptOpen() const { return promptOpen_; }
  const RelockCountdown& Countdown() const { return countdown_; }
  // The last refused unlock at this machine; empty before the first. The layout's hook.
  const std::optional<UnlockRefusal>& LastLocalRefusal() const { return localRefusal_; }
  // Refused unlocks from other hosts during this lock (counted on the console, never shown).
  int RemoteRefusals() const { return remoteRefusals_; }
  const std::string& AwayMessage() const { return awayMessage_; }
  // Names of the changes Startup made that ShutDown has not undone yet, oldest first.
  std::vector<std::string> PendingUndo() const;

 private:
  // Records a change of Startup and how ShutDown undoes it.
  void Changed(std::string name, std::function<void()> undo);
  // `BrivakSettingsApply` for the layout; the first call registers the layout's undo.
  void ApplyLayout(bool first);
  // The SLF layout at `path` (also the fallback of an HTML layout that cannot be shown).
  void ShowSlfLayout(const std::string& path);
  // The HTML layout is shown (or loading) in the layout browser.
  bool HtmlShown() const;
  void SaveSettings();
  void PromptForAwayMessage();
  void AddRemoteMessage(const RemoteMessage& message);
  // A modal call of the shell: commands wait and other prompts stay closed while it runs.
  template <typename F>
  auto Modal(F&& call);
  void ScanLayoutFile();
  void RefreshSystemPanel();

  LockSessionPorts ports_;
  LockSessionValues values_;
  RelockCountdown countdown_;
  std::vector<std::pair<std::string, std::function<void()>>> undo_;
  std::string awayMessage_;
  TMessageList tml_;  // the visitor notes of this lock; freed at its end
  RightClickGesture rightClicks_;
  std::pair<int, int> lastMousePoint_{0, 0};  // `LastMousePoint`
  bool movementShutdownPosted_ = false;
  std::int64_t lastInputMs_ = 0;  // the lock screen's last keyboard or pointer input (app idle time)
  void RegisterLayouts();
  // F9: "Current Layout's title is " + title + " (HTML)" or " (SLF)" on the console.
  void ShowLayoutTitle();
  void EditLayout();
  void EditLayoutInProgram(const std::string& path);
  std::string layoutPath_;                   // the layout file applied, for the scan for changes
  std::string gotoLayout_;                   // "-goto" file of this lock, until a layout is chosen
  std::optional<std::int64_t> layoutStamp_;  // `LayoutLastModified`
  std::int64_t startMs_ = 0;
  platform::LocalTime startLocal_;  // the wall clock when the lock began ("Locked since")
  bool layoutUndo_ = false;   // the layout's undo is in the journal
  bool networkUndo_ = false;  // the network's undo is in the journal
  bool taskMgrUndo_ = false;  // the task-manager timer's stop is in the journal
  bool brivakLocked_ = false;
  bool brivakReady_ = false;
  bool shuttingdown_ = false;
  bool ended_ = false;
  bool allowClose_ = false;
  bool terminateApp_ = false;
  bool promptOpen_ = false;
  bool dialogsCancelled_ = false;  // CloseDialogs ran: the lock ends next
  std::optional<UnlockRefusal> localRefusal_;
  int remoteRefusals_ = 0;
  // A local refusal: remembered for the layout, and said in the unlock form's message (the page's or
  // the panel's) with its wait, which OnLockTimer counts down. `clearPassword`: the page's field.
  void RefusedHere(const std::string& user, int waitSeconds, bool clearPassword = false);
  void ShowUnlockMessage(const std::string& text, bool clearPassword);
  std::int64_t refusalWaitEndsMs_ = 0;  // while a refusal's wait runs: when it ends (monotonic)
};

}  // namespace brivak::core
