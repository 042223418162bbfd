// `TfrmMain`: the lock screen window. Frameless, black, override-redirect and above other windows,
// on the primary monitor; hosts the unlock panel (SlfPanel), the bar along the bottom (BrivakBar,
// `panBottom`), the countdown label, the lock-screen menu (`pop1`) and the hidden command keys. Black covers
// hide the other monitors (ScreenCovers) and the keyboard and pointer grabs keep input away from other
// programs (GrabKeeper). The lock's logic is the session's (core::LockSession), which receives this window's
// events. GUI thread only.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "common/LogSink.h"
#include "platform/Clock.h"
#include "platform/FrontKeeper.h"
#include "platform/InputGuard.h"
#include "proj/core/logs/Console.h"
#include "proj/core/lock/LockShell.h"
#include "proj/core/layout/Plugins.h"
#include "proj/core/idle/ScreenSavers.h"
#include "proj/core/layout/SlfLayout.h"
#include "proj/ui/lockscreen/GrabKeeper.h"
#include "proj/ui/dialogs/PasswordDialogs.h"
#include "proj/ui/lockscreen/ScreenCovers.h"

class QAction;
class QSocketNotifier;
class QDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QToolButton;

namespace brivak::ui {

class BrivakBar;
class MiniBrowser;
class SlfPanel;

// What the window uses. The references (and the guard) must outlive the window.
struct LockWindowPorts {
  LogSink& log;
  const platform::Clock& clock;
  // The grabs on Qt's own X connection; null where there is none (the lock then only covers).
  platform::InputGuard* guard = nullptr;
  // The prompts' context (settings, users, events, the store of a new password).
  PasswordContext passwords;
  // Folder for SLF image names that are not found as written (appData).
  std::string dataFolder;
  // The monitors to cover; QtMonitors() when empty (tests pass a table).
  std::function<std::vector<core::MonitorInfo>()> monitors;
  // The system's uptime in seconds, for the uptime label; the clock's tick count / 1000 when empty.
  std::function<std::int64_t()> systemUptimeSeconds;
  // The options dialog and the log viewer, opened modally over `parent` (the lock screen).
  std::function<void(QWidget* parent)> optionsDialog;
  std::function<void(QWidget* parent)> logViewer;
  // Keeps the lock's windows above every other while the lock screen is shown; null: nothing
  // watches (another program's window may then draw above the lock).
  platform::FrontKeeper* front = nullptr;
  // The tray console, whose lines the bar's console shows; none: the bar's console stays empty.
  const core::Console* console = nullptr;
  // The program folder, ending in "/": the help pages are under htmlhelp/.
  std::string appPath;
  // The "ScreenSavers" submenu's entries, read when it opens; a chosen one goes to the session.
  std::function<std::vector<core::SaverMenuEntry>()> screenSavers;
  // Tags replaced in the captions of an SLF layout's labels ("%COMPUTERNAME%", "%WINUSERNAME%").
  std::vector<std::pair<std::string, std::string>> layoutCaptionTags = {};
  // Starts the plug-ins of SLF PLUGIN sections (the program's; it outlives the window); null: a
  // PLUGIN section shows its error box.
  core::Plugins* plugins = nullptr;
  // The mini-browser's links: a page command into the command queue, and an address for the layout
  // browser (true when an HTML layout took it). Empty: nothing is posted or shown.
  std::function<void(const std::string& word)> postPageCommand = {};
  std::function<bool(const std::string& url)> showInLayout = {};
  // The port of the program's own HTTP server (its page commands).
  std::uint16_t httpPort = 8777;
  // "Make Deploy Folder" (F3), its final message over `parent`; empty: F3 does nothing.
  std::function<void(QWidget* parent)> deployment = {};
  // The export dialog over `parent` for the volume at `mountPoint`; empty: none is shown.
  std::function<void(QWidget* parent, const std::string& mountPoint)> exportDialog = {};
};

class TfrmMain : public QWidget, public core::LockShell {
  Q_OBJECT

 public:
  explicit TfrmMain(LockWindowPorts ports);
  ~TfrmMain() override;

  // core::LockShell.
  void SetEvents(core::LockEvents* events) override;
  bool RunFirstTimeDialog() override;
  bool Authorize(const std::string& activity, int level) override;
  void ShowMessageBox(const std::string& text, const std::string& caption, core::MessageIcon icon) override;
  bool Confirm(const std::string& text, const std::string& caption, core::MessageIcon icon) override;
  bool RunChangePasswordDialog() override;
  void RunOptionsDialog() override;
  void RunLogViewer() override;
  std::optional<std::string> RunLayoutEditor(const std::string& path, const std::string& source) override;
  void RunDeployment() override;
  void RunExportDialog(const std::string& mountPoint) override;
  void ShowLockScreen() override;
  void ApplySlfLayout(const std::string& path, const std::string& awayMessage) override;
  void ShowPluginError(const std::string& caption) override;
  void FreeCreatedControls() override;
  void FillScreen() override;
  void ReleaseCovers() override;
  bool TakeInputGrabs() override;
  core::InputGrabsHeld HeldInputGrabs() override;
  void ReleaseInputGrabs() override;
  void FocusBox() override;
  void ClearPassword() override;
  void ClearBoth() override;
  void ShowCountdown(const std::string& text) override;
  void HideCountdown() override;
  void SetLockedLook(bool locked) override;
  void BringToFront() override;
  void CloseWindow() override;
  std::optional<core::NoteEntry> RunNoteForm(const core::MessageSettings& settings) override;
  void ShowMessages(const core::TMessageList& messages) override;
  void SetMessageCount(std::size_t count) override;
  std::string RunAwayPicker(const core::AwayPickerRequest& request) override;
  void SetAwayMessage(const std::string& text) override;
  void ShowUnlockMessage(const std::string& text) override;
  void StartStatusTimer() override;
  void StopStatusTimer() override;
  void ShowSystemPanel(bool visible) override;
  void ApplyBarLook(const core::BarLook& look) override;
  void UpdateSystemPanel(const core::SystemPanelTexts& texts) override;
  void SwitchConsolePage() override;
  void ShowNetworkState(bool available, bool suspended) override;
  void RunMenuTimer() override;
  void ShowHelp() override;
  void CancelDialogs() override;
  void ShowText(const std::string& caption, const std::string& text) override;
  bool OpenDocument(const std::string& pathOrUrl) override;
  std::pair<int, int> CursorPosition() override;
  void SetLayoutsMenu(const core::LayoutsMenuEntries& entries) override;
  void CheckLayout(const std::string& path) override;
  core::NativeWindowId WindowId() override;

  // For the desktop shell and checks.
  SlfPanel& Panel() { return *panel_; }
  ScreenCovers& Covers() { return covers_; }
  GrabKeeper& Grabs() { return grabs_; }
  QMenu& LockMenu() { return *menu_; }
  BrivakBar& Bar() { return *bar_; }
  // The menu's action for a command (the first with it), or null.
  QAction* MenuAction(core::LockMenuCommand command) const;
  // The "ScreenSavers" submenu (null before the menu exists).
  QMenu* ScreenSaversMenu() const;
  // The "Layouts" submenu (null before the menu exists).
  QMenu* LayoutsMenu() const;
  QLabel& CountdownLabel() { return *lblTimeToLock_; }
  QMessageBox* CurrentMessage() const { return messageBox_.data(); }
  bool Locked() const { return locked_; }
  bool FollowingScreens() const { return followScreens_; }
  // Opens the lock-screen menu at the menu button (Windows key, the gesture, the button).
  void OpenMenu();
  // The bar's mini-browser, made by the factory when the browser engine is there; its links go
  // through FollowMiniBrowserLink. The window takes it as a child.
  void SetMiniBrowser(MiniBrowser* browser);
  // Without the browser engine the mini-browser's page says so: `why`.
  void SetMiniBrowserUnavailable(const std::string& why);
  MiniBrowser* MiniBrowserView() const;
  // What a link of the mini-browser does (core::DecideMiniBrowserLink): true when the mini-browser
  // loads it; help and page commands run after the navigation has been answered.
  bool FollowMiniBrowserLink(const std::string& url);
  // The options dialog's preview of a layout: an SLF layout is drawn at once, behind the dialog
  // ("Preview Normal Layout: Loading " + path); the lock's own layout comes back when the dialog
  // closes. An HTML layout is not previewed by this window (a console line says so).
  void PreviewLayout(const std::string& path, bool html);
  // A layout was saved from the options over this lock: it is shown again when they close.
  void LayoutSavedFromOptions() { layoutPreviewed_ = true; }
  // A dialog opened from the lock screen, shown above it until it closes (tests look at it).
  QWidget* CurrentDialog() const { return dialog_.data(); }
  // Hands a key event to the session's key decision and carries it out; true when the key was
  // consumed (dropped, or it opened the menu). Used by the key filter and by tests.
  bool HandleLockKey(const core::KeyEvent& event);
  // The layout browser's view, a child of this window: it fills the window under the bar, and
  // keys for it follow the page's accelerator rule. `pageKeys` (optional) sees the page's keys
  // first and takes those it handles (Ctrl+B, Ctrl+G). Null detaches; the owner detaches before
  // the view is destroyed.
  void SetPageView(QWidget* view, std::function<bool(const QKeyEvent&)> pageKeys = {});
  // Runs `dialog` modally above the lock screen, then takes the grabs again.
  int RunDialog(QDialog& dialog);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void WatchScreens();
  void ScreensChanged();
  void OnTick();
  // The clocks and uptime labels of the layout, from the injected clock.
  void ShowLiveLabels();
  void LayoutChrome();
  void AfterModal();
  void FillScreenSaversMenu(QMenu* sub);
  // An SLF PLUGIN section: the plug-in started at its rectangle; the red error box's caption when
  // it did not start.
  std::optional<std::string> StartSlfPlugin(const core::SlfPluginSpec& item);
  void BuildMenu();
  void OnStatusTimer();
  bool HandleHiddenKey(const QKeyEvent& key);
  std::vector<core::MonitorInfo> Monitors() const;

  LockWindowPorts ports_;
  core::LockEvents* events_ = nullptr;
  SlfPanel* panel_;
  QLabel* lblTimeToLock_;
  BrivakBar* bar_;
  QMenu* menu_;
  std::vector<std::pair<core::LockMenuCommand, QAction*>> menuActions_;
  QPointer<QWidget> dialog_;
  QPointer<QMessageBox> messageBox_;  // the message shown now, if any
  ScreenCovers covers_;
  GrabKeeper grabs_;
  std::unique_ptr<QSocketNotifier> frontNotifier_;  // the front keeper's events, while this window lives
  QTimer lockTimer_;    // one-second ticks: the session's countdown, the live labels
  QTimer brivakTimer_;  // the status timer: the session's status tick, the bar's console
  std::int64_t startMs_ = 0;
  bool locked_ = true;
  bool followScreens_ = false;
  bool closing_ = false;
  bool f1Held_ = false;
  unsigned heldFunctionKeys_ = 0;  // bit n: Fn is held
  QPointer<QWidget> pageView_;
  QPointer<QGroupBox> pluginError_;  // the red box of the HTML page's plug-ins, above the page
  std::function<bool(const QKeyEvent&)> pageKeys_;
  bool layoutPreviewed_ = false;  // the options dialog showed another layout
  QPointer<MiniBrowser> miniBrowser_;
  bool screenChangePending_ = false;
};

}  // namespace brivak::ui
