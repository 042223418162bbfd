/*
 * Runs the lock window: a frameless black top-level holding the SlfPanel, an optional page view,
 * the bar and a countdown label, with covers on the other monitors and input grabs taken on it.
 * User actions and timer ticks are forwarded to the LockEvents given by SetEvents, which decides
 * what the lock does; this window mostly shows and places things. An application-wide event filter
 * sees this window's keys and mouse before any of its widgets and passes pointer moves, hidden
 * command keys and lock keys to the events. Each modal prompt ends in AfterModal so the grabs and
 * stacking come back. CloseWindow sets closing_ and clears events_, which deferred callbacks check
 * before acting.
 */
#include "proj/ui/lockscreen/TfrmMain.h"

#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "proj/core/lock/CoveragePlan.h"
#include "proj/core/layout/LayoutNavigation.h"
#include "proj/core/layout/MiniBrowserLinks.h"
#include "proj/core/layout/SlfLayout.h"
#include "common/Stools.h"
#include "proj/core/layout/SlfValues.h"
#include "proj/ui/widgets/AppWideFilter.h"
#include "proj/ui/lockscreen/BrivakBar.h"
#include "proj/ui/lockscreen/BrowserEngine.h"
#include "proj/ui/dialogs/HelpViewer.h"
#include "proj/ui/dialogs/LayoutEditor.h"
#include "proj/ui/dialogs/MessageDialogs.h"
#include "proj/ui/lockscreen/SlfPanel.h"
#include "proj/ui/widgets/SlfStyle.h"

namespace brivak::ui {

namespace {

// The Qt key of an event as the key decision knows it.
core::LockKey ToLockKey(int key) {
  // Backtab counts as Tab and Meta as the left Windows key; every other key is Other.
  switch (key) {
    case Qt::Key_Escape:
      return core::LockKey::Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return core::LockKey::Tab;
    case Qt::Key_F1:
      return core::LockKey::F1;
    case Qt::Key_F4:
      return core::LockKey::F4;
    case Qt::Key_Super_L:
    case Qt::Key_Meta:
      return core::LockKey::LeftWin;
    case Qt::Key_Super_R:
      return core::LockKey::RightWin;
    default:
      return core::LockKey::Other;
  }
}

// Stop maps to Critical; a value outside the enum gives NoIcon.
QMessageBox::Icon ToQtIcon(core::MessageIcon icon) {
  switch (icon) {
    case core::MessageIcon::Information:
      return QMessageBox::Information;
    case core::MessageIcon::Warning:
      return QMessageBox::Warning;
    case core::MessageIcon::Stop:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

// `pop1`: a menu with a vertical side caption along its left edge.
class SideCaptionMenu : public QMenu {
 public:
  // Width of the caption strip; the left contents margin keeps the menu items to its right.
  static constexpr int kStrip = 22;
  SideCaptionMenu(const QString& caption, QWidget* parent) : QMenu(parent), caption_(caption) {
    setContentsMargins(kStrip, 0, 0, 0);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Painted after the menu so the strip covers the menu's own background there.
    QMenu::paintEvent(event);
    QPainter p(this);
    p.fillRect(QRect(0, 0, kStrip, height()), QColor(0x10, 0x30, 0x70));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
    // The text is drawn rotated by -90 degrees from near the bottom-left, so it reads bottom to
    // top; in a menu 300 high its baseline starts at x 16, y 294.
    p.translate(kStrip - 6, height() - 6);
    p.rotate(-90);
    p.drawText(0, 0, caption_);
  }

 private:
  QString caption_;
};

QColor BarColor(const std::string& setting) {
  // An empty setting takes a fixed default string; a setting that does not parse falls back to
  // 0x303030.
  const auto color = core::ParseSlfColor(setting.empty() ? std::string("$00303030") : setting);
  return SlfQColor(color ? *color : 0x303030);
}

// The function key of a Qt key (1..12), or 0.
int FunctionKey(int key) {
  // F5 gives 5, for example; any key outside F1..F12, F13 included, gives 0.
  return key >= Qt::Key_F1 && key <= Qt::Key_F12 ? key - Qt::Key_F1 + 1 : 0;
}

}  // namespace

TfrmMain::TfrmMain(LockWindowPorts ports)
    : QWidget(nullptr, LockWindowFlags()),
      ports_(std::move(ports)),
      covers_(ports_.log),
      grabs_(ports_.guard, ports_.log) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Brivak 3.1"));
  // Closing never deletes the window; CloseWindow only hides it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);

  panel_ = new SlfPanel(this, &ports_.log);
  panel_->setObjectName(QStringLiteral("panMain"));
  // Panel signals reach events_ only while one is set; after CloseWindow clears it, clicks do
  // nothing.
  connect(panel_, &SlfPanel::okClicked, this, [this](const QString& user, const QString& password) {
    if (events_) events_->OnUnlockOk(user.toStdString(), password.toStdString());
  });
  connect(panel_, &SlfPanel::changePasswordClicked, this, [this] {
    if (events_) events_->OnChangePassword();
  });
  connect(panel_, &SlfPanel::leaveMessageClicked, this, [this] {
    if (events_) events_->OnLeaveMessage();
  });

  lblTimeToLock_ = new QLabel(this);
  lblTimeToLock_->setObjectName(QStringLiteral("lblTimeToLock"));
  lblTimeToLock_->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
  lblTimeToLock_->hide();

  connect(panel_, &SlfPanel::messageCountClicked, this, [this] {
    if (events_) events_->OnMessageCountClicked();
  });

  const auto& settings = ports_.passwords.settings;
  // The bar colour is read from settings once here; ApplyBarLook may replace it later.
  bar_ = new BrivakBar(this, BarColor(settings.BrivakBar.color));
  bar_->ShowConsolePage(settings.General.defaultToMemo);
  bar_->SetOptionsAvailable(core::CommandAvailable(core::LockMenuCommand::Options));
  // The menu button toggles: a visible menu closes, otherwise OpenMenu pops it up.
  bar_->onMenu = [this] {
    if (menu_->isVisible()) {
      menu_->hide();
    } else {
      OpenMenu();
    }
  };
  // The setting is read at click time, so minimize either hides the bar fully or collapses it.
  bar_->onMinimize = [this] {
    if (ports_.passwords.settings.General.HideBrivakBarOnMinimize) {
      bar_->hide();
    } else {
      bar_->ToggleCollapsed();
    }
  };
  bar_->onOptions = [this] {
    if (events_) events_->OnMenuCommand(core::LockMenuCommand::Options);
  };
  bar_->onConsoleToggle = [this] {
    if (events_) events_->OnConsoleToggle();
  };
  bar_->onNetwork = [this] {
    if (events_) events_->OnNetworkButton();
  };
  bar_->onHelp = [this] {
    if (events_) events_->OnMenuCommand(core::LockMenuCommand::HelpManual);
  };
  bar_->onIdleClicked = [this] {
    if (events_) events_->OnIdleLabelClicked();
  };
  BuildMenu();

  setMouseTracking(true);
  panel_->setMouseTracking(true);
  // Both timers tick once a second; lockTimer_ starts in ShowLockScreen, brivakTimer_ in
  // StartStatusTimer.
  lockTimer_.setInterval(1000);
  connect(&lockTimer_, &QTimer::timeout, this, &TfrmMain::OnTick);
  brivakTimer_.setInterval(1000);
  connect(&brivakTimer_, &QTimer::timeout, this, &TfrmMain::OnStatusTimer);

  // Keys reach the focused edit first: look at them before any widget of this window does.
  qApp->installEventFilter(this);
  // Only a front watcher with a valid descriptor gets a notifier; data readable on it runs Pump in
  // the GUI thread.
  if (ports_.front && ports_.front->EventFd() >= 0) {
    frontNotifier_ = std::make_unique<QSocketNotifier>(ports_.front->EventFd(), QSocketNotifier::Read);
    connect(frontNotifier_.get(), &QSocketNotifier::activated, this, [this] { ports_.front->Pump(); });
  }
  WatchScreens();
  // Sizes the panel and bar to the initial window; resizeEvent and later calls keep them in step.
  LayoutChrome();
}

TfrmMain::~TfrmMain() {
  // The filter is removed first, so no further events reach a window being destroyed; the watcher,
  // grabs and covers then stop.
  qApp->removeEventFilter(this);
  if (ports_.front) ports_.front->Stop();
  frontNotifier_.reset();
  events_ = nullptr;
  grabs_.Stop();
  covers_.ReleaseAll();
}

void TfrmMain::SetEvents(core::LockEvents* events) {
  events_ = events;
}

// --- Prompts ---

void TfrmMain::AfterModal() {
  // Every modal prompt calls this once it returns, so the grabs are taken again and the lock and
  // its covers go back above other windows.
  grabs_.Retake();
  // A hidden lock window is not raised, so prompts shown before the lock begins do not bring it
  // up.
  if (isVisible()) {
    raise();
    covers_.RaiseAll();
  }
}

bool TfrmMain::RunFirstTimeDialog() {
  // While the lock window is hidden the dialog opens without a parent.
  const bool stored = ui::RunFirstTimeDialog(isVisible() ? this : nullptr, ports_.passwords);
  AfterModal();
  return stored;
}

bool TfrmMain::Authorize(const std::string& activity, int level) {
  const bool granted = ui::Authorize(this, ports_.passwords, activity, level);
  AfterModal();
  return granted;
}

// Not modal: a locked, unattended screen must not stack one nested event loop per message (each
// refused remote unlock brings one), nor hold back the commands that follow (a good unlock) until
// someone clicks OK. A new message replaces the one still shown. Its closing takes the grabs again
// (GrabKeeper watches our dialogs).
void TfrmMain::ShowMessageBox(const std::string& text, const std::string& caption, core::MessageIcon icon) {
  // With WA_DeleteOnClose, closing the earlier box also frees it, so at most one message box is
  // open.
  if (messageBox_) messageBox_->close();
  auto* box = new QMessageBox(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                              QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Closed, it gives the keyboard back to the unlock box.
  connect(box, &QMessageBox::finished, this, [this] {
    // Skipped once closing, so a box closed by CloseWindow does not pull the focus back.
    if (!closing_) FocusBox();
  });
  box->setWindowModality(Qt::NonModal);
  messageBox_ = box;
  box->show();
  box->raise();
  box->activateWindow();
}

// Modal, as its answer decides what follows; the grabs come back once it closes.
bool TfrmMain::Confirm(const std::string& text, const std::string& caption, core::MessageIcon icon) {
  QMessageBox box(ToQtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  // Kept on top so that the lock window does not cover it.
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Any answer but Ok, closing the box included, counts as refused.
  const bool ok = box.exec() == QMessageBox::Ok;
  AfterModal();
  return ok;
}

bool TfrmMain::RunChangePasswordDialog() {
  const bool changed = ui::RunChangePasswordDialog(this, ports_.passwords);
  AfterModal();
  return changed;
}

// Both open as children of this window, so that they show above the lock and get the keyboard
// through its grab; no other program can reach the input meanwhile.
void TfrmMain::RunOptionsDialog() {
  // Reset before the dialog so only previews made during this run count.
  layoutPreviewed_ = false;
  if (ports_.optionsDialog) ports_.optionsDialog(this);
  AfterModal();
  // A layout previewed from the dialog gives way to the lock's own again (chosen by OK or not).
  if (std::exchange(layoutPreviewed_, false) && events_ && !closing_) {
    // std::exchange reads and clears the flag in one step, so the refresh runs at most once per
    // dialog.
    events_->OnMenuCommand(core::LockMenuCommand::RefreshLayout);
  }
}

void TfrmMain::SetMiniBrowser(MiniBrowser* browser) {
  miniBrowser_ = browser;
  bar_->SetMiniBrowser(browser);
  // The browser asks before each navigation: true lets it load, false keeps it on its page.
  browser->onLink = [this](const std::string& url) { return FollowMiniBrowserLink(url); };
}

void TfrmMain::SetMiniBrowserUnavailable(const std::string& why) {
  auto* note = new QLabel(QString::fromStdString(why));
  note->setObjectName(QStringLiteral("lblMiniBrowserUnavailable"));
  note->setAlignment(Qt::AlignCenter);
  note->setWordWrap(true);
  note->setStyleSheet(
      QStringLiteral("QLabel { background: #303030; color: #c0c0c0; font: 12px sans-serif; }"));
  // The note is shown in the bar in place of the browser, with `why` as its centred, wrapped text.
  bar_->SetMiniBrowser(note);
}

MiniBrowser* TfrmMain::MiniBrowserView() const {
  return miniBrowser_.data();
}

bool TfrmMain::FollowMiniBrowserLink(const std::string& url) {
  // Only Load lets the browser go on; every other action is handled here and answered false.
  const core::MiniBrowserDecision decision = core::DecideMiniBrowserLink(url, ports_.httpPort);
  switch (decision.action) {
    case core::MiniBrowserAction::Load:
      return true;
    case core::MiniBrowserAction::Help:
      // Not inside the engine's navigation call: the help viewer is a modal dialog.
      QTimer::singleShot(0, this, [this] {
        if (events_ && !closing_) events_->OnMenuCommand(core::LockMenuCommand::HelpManual);
      });
      return false;
    case core::MiniBrowserAction::LayoutBrowser:
      // When no handler is set or no HTML layout takes the URL, the console notes it.
      if (!ports_.showInLayout || !ports_.showInLayout(decision.url)) {
        ports_.log.Mem("Mini-browser: " + decision.url + " is for an HTML layout, and none is shown.");
      }
      return false;
    case core::MiniBrowserAction::PageCommand:
      ports_.log.Mem(decision.consoleLine);
      // The console line is written even when no page-command handler is set.
      if (ports_.postPageCommand) ports_.postPageCommand(decision.word);
      return false;
    case core::MiniBrowserAction::Refuse:
      ports_.log.Mem(decision.consoleLine);
      return false;
  }
  return false;
}

void TfrmMain::PreviewLayout(const std::string& path, bool html) {
  if (html) {
    // An HTML layout is never previewed; only the console hears of it.
    ports_.log.Mem("HTML Layout: " + path + " is shown when it is set as the layout; no preview here.");
    return;
  }
  ports_.log.Mem("Preview Normal Layout: Loading " + path);
  // The away message shown now is kept; if the control is not a label, an empty one is passed.
  const QLabel* away = qobject_cast<const QLabel*>(panel_->Control(core::SlfControl::AwayMessageLabel));
  ApplySlfLayout(path, away ? away->text().toStdString() : std::string());
  // RunOptionsDialog reads this after the dialog and restores the lock's own layout.
  layoutPreviewed_ = true;
}

void TfrmMain::RunLogViewer() {
  if (ports_.logViewer) ports_.logViewer(this);
  AfterModal();
}

std::optional<std::string> TfrmMain::RunLayoutEditor(const std::string& path, const std::string& source) {
  std::optional<std::string> edited = ui::RunLayoutEditor(this, path, source);
  AfterModal();
  return edited;
}

void TfrmMain::RunDeployment() {
  if (ports_.deployment) ports_.deployment(this);
  AfterModal();
}

void TfrmMain::RunExportDialog(const std::string& mountPoint) {
  if (ports_.exportDialog) ports_.exportDialog(this, mountPoint);
  AfterModal();
}

// --- Window and layout ---

std::vector<core::MonitorInfo> TfrmMain::Monitors() const {
  // A set ports_.monitors replaces Qt's monitor list.
  return ports_.monitors ? ports_.monitors() : QtMonitors();
}

void TfrmMain::ShowLockScreen() {
  const core::CoveragePlan plan = core::PlanCoverage(Monitors());
  const core::ScreenRect& r = plan.lockScreen;
  // An empty planned rect leaves the window's geometry as it was.
  if (r.width > 0 && r.height > 0) setGeometry(r.left, r.top, r.width, r.height);
  // startMs_ is the zero of the lock uptime that ShowLiveLabels shows.
  startMs_ = ports_.clock.MonotonicMs();
  show();
  raise();
  activateWindow();
  lockTimer_.start();
  // From now on a window of another program shown above the lock is answered at once.
  if (ports_.front) ports_.front->Start();
}

void TfrmMain::ApplySlfLayout(const std::string& path, const std::string& awayMessage) {
  core::SlfLoadOptions options;
  options.dataFolder = ports_.dataFolder;
  options.awayMessage = awayMessage;
  options.captionTags = ports_.layoutCaptionTags;
  core::SlfLayout layout = core::LoadSlfLayoutFile(path, options);
  // A layout drawn for another screen size stays centred on the primary monitor.
  const core::ScreenRect screen = core::PlanCoverage(Monitors()).lockScreen;
  // The offset is worked out from the planned primary-monitor rect, not from the window's current
  // size.
  const auto [dx, dy] = core::SlfCentringOffset(layout, screen.width, screen.height);
  core::MoveSlfLayout(layout, dx, dy);
  // Layout problems go to the console only; the layout is still applied.
  for (const core::SlfProblem& problem : layout.problems) {
    ports_.log.Mem("Layout " + path + " [" + problem.section + "]: " + problem.message);
  }
  if (pluginError_) pluginError_->hide();  // the page's box; an SLF layout has its own
  // Each PLUGIN section is started through StartSlfPlugin while the panel builds.
  panel_->Apply(layout, [this](const core::SlfPluginSpec& item) { return StartSlfPlugin(item); });
  ShowLiveLabels();  // the clocks show the time at once, not after the first tick
  LayoutChrome();
}

void TfrmMain::ShowPluginError(const std::string& caption) {
  // An empty caption hides the box; the box itself is kept for a later caption.
  if (caption.empty()) {
    if (pluginError_) pluginError_->hide();
    return;
  }
  if (!pluginError_) {
    // Made once, on first need, at 10,10 with a size of 100 by 100.
    pluginError_ = NewPluginErrorBox(QString(), this);
    pluginError_->setObjectName(QStringLiteral("HtmlPluginError"));
    pluginError_->setGeometry(10, 10, 100, 100);
  }
  pluginError_->setTitle(QString::fromStdString(caption));
  pluginError_->show();
  LayoutChrome();
}

void TfrmMain::FreeCreatedControls() {
  panel_->FreeCreated();
  // Frees the HTML layout's plug-in error box together with the SLF layout's created objects.
  delete pluginError_.data();
}

void TfrmMain::FillScreen() {
  // From here on, a monitor change runs FillScreen again through ScreensChanged.
  followScreens_ = true;
  covers_.FillScreen(*this, Monitors());
  raise();
  LayoutChrome();
}

void TfrmMain::ReleaseCovers() {
  // Cleared first, so a screen change already queued does nothing.
  followScreens_ = false;
  covers_.ReleaseAll();
}

void TfrmMain::WatchScreens() {
  WatchScreenChanges(this, [this] { ScreensChanged(); });
}

// Several signals arrive for one change: cover once, on the next turn of the loop.
void TfrmMain::ScreensChanged() {
  // Only one queued refill at a time; further signals before it runs are dropped.
  if (!followScreens_ || screenChangePending_) return;
  screenChangePending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        screenChangePending_ = false;
        // Checked again, since ReleaseCovers or CloseWindow may have run after the signal came.
        if (!followScreens_ || closing_) return;
        FillScreen();  // the console line is the tray's, locked or not
      },
      Qt::QueuedConnection);
}

// --- Input ---

bool TfrmMain::TakeInputGrabs() {
  // winId gives the native window the grabs are taken on, creating it if needed.
  grabs_.Start(static_cast<platform::NativeWindow>(winId()));
  return grabs_.State().AllHeld();
}

core::InputGrabsHeld TfrmMain::HeldInputGrabs() {
  // Without a guard the grabs count as held, so callers do not treat them as lost.
  if (!grabs_.Guarded()) return {true, true};
  const platform::GrabReport report = grabs_.State();
  return {report.KeyboardHeld(), report.PointerHeld()};
}

void TfrmMain::ReleaseInputGrabs() {
  grabs_.Stop();
}

// --- Unlock box and looks ---

void TfrmMain::FocusBox() {
  // Only a visible window is activated; the focus calls below run either way.
  if (isVisible()) activateWindow();
  // A page shown keeps its own focused field (its unlock form); the SLF edits otherwise.
  if (pageView_ && pageView_->isVisible()) {
    pageView_->setFocus(Qt::OtherFocusReason);
  } else {
    panel_->FocusBox();
  }
}

void TfrmMain::ClearPassword() {
  panel_->ClearPassword();
}

void TfrmMain::ClearBoth() {
  panel_->ClearBoth();
}

void TfrmMain::ShowCountdown(const std::string& text) {
  lblTimeToLock_->setText(QString::fromStdString(text));
  // Sized first so LayoutChrome places it at the bottom-right by its new width.
  lblTimeToLock_->adjustSize();
  LayoutChrome();
  lblTimeToLock_->show();
  lblTimeToLock_->raise();
}

void TfrmMain::HideCountdown() {
  lblTimeToLock_->hide();
}

void TfrmMain::SetLockedLook(bool locked) {
  // The start of a lock, a lock again after being unlocked in place, unlocked in place.
  const bool again = locked && !locked_;
  locked_ = locked;
  // Locked right after an unlocked state gives Relocked, locked when locked_ was already true
  // gives Start, and false gives Unlocked.
  bar_->SetMenuLook(!locked ? BrivakBar::MenuLook::Unlocked
                    : again ? BrivakBar::MenuLook::Relocked
                            : BrivakBar::MenuLook::Start);
}

void TfrmMain::BringToFront() {
  show();
  raise();
  covers_.RaiseAll();
  FocusBox();
}

void TfrmMain::CloseWindow() {
  // Set first, so every queued callback and dialog handler that checks closing_ does nothing from
  // here on.
  closing_ = true;
  // No further input or timer reaches the session once events_ is null.
  events_ = nullptr;
  if (ports_.front) ports_.front->Stop();
  lockTimer_.stop();
  followScreens_ = false;
  grabs_.Stop();
  covers_.ReleaseAll();
  brivakTimer_.stop();
  menu_->hide();
  if (messageBox_) messageBox_->close();
  // Only hides; the window object stays for its owner.
  hide();
}

void TfrmMain::BuildMenu() {
  auto* menu = new SideCaptionMenu(QString::fromUtf8(core::kLockMenuSideCaption), this);
  menu_ = menu;
  menu_->setObjectName(QStringLiteral("pop1"));
  connect(menu_, &QMenu::aboutToHide, this, [this] { bar_->MenuButton()->setChecked(false); });
  // `add` takes itself as a parameter so the lambda can recurse into submenus.
  const auto add = [this](QMenu* into, const core::LockMenuItem& item, const auto& self) -> void {
    const QString caption = QString::fromStdString(item.caption);
    const bool available = core::LockFeatureAvailable(item.feature);
    // A submenu is made for an item with children or marked as a submenu; its enabled state
    // governs all its children.
    if (!item.children.empty() || item.submenu) {
      QMenu* sub = into->addMenu(caption);
      sub->setEnabled(available);
      for (const core::LockMenuItem& child : item.children) self(sub, child, self);
      // The screen-saver submenu gets its entries on each opening, not from the item list.
      if (item.command == core::LockMenuCommand::ScreenSavers) FillScreenSaversMenu(sub);
      if (item.command == core::LockMenuCommand::Layouts) {
        sub->setObjectName(QStringLiteral("Layouts1"));
        sub->setToolTipsVisible(true);
      }
      return;
    }
    QAction* action = into->addAction(caption);
    action->setEnabled(available);
    // Leaf actions are recorded with their command so MenuAction can find them.
    menuActions_.emplace_back(item.command, action);
    const core::LockMenuCommand command = item.command;
    connect(action, &QAction::triggered, this, [this, command] {
      if (events_) events_->OnMenuCommand(command);
    });
  };
  const auto& items = core::LockMenuItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Separators before "Options" and before "Unlock Brivak".
    if (items[i].command == core::LockMenuCommand::Options ||
        items[i].command == core::LockMenuCommand::UnlockBrivak) {
      menu_->addSeparator();
    }
    // Each top-level item is added in the order LockMenuItems gives.
    add(menu_, items[i], add);
  }
}

// `ScreenSaversIntoMenu` and `screensaverClick`: one entry per line of screensavers.dat, read
// afresh whenever the submenu opens (the first lock's search writes the file after the window
// exists); the hint is the saver's path.
void TfrmMain::FillScreenSaversMenu(QMenu* sub) {
  sub->setObjectName(QStringLiteral("ScreenSavers1"));
  sub->setToolTipsVisible(true);
  connect(sub, &QMenu::aboutToShow, this, [this, sub] {
    sub->clear();
    // Without a saver source the submenu stays empty.
    if (!ports_.screenSavers) return;
    for (const core::SaverMenuEntry& entry : ports_.screenSavers()) {
      QAction* action = sub->addAction(QString::fromStdString(entry.caption));
      action->setObjectName(QString::fromStdString(entry.name));
      action->setToolTip(QString::fromStdString(entry.path));
      // The path is captured by value, so the action keeps it after the entry list is gone.
      connect(action, &QAction::triggered, this, [this, path = entry.path] {
        if (events_ && !closing_) events_->OnScreenSaverChosen(path);
      });
    }
  });
}

QMenu* TfrmMain::ScreenSaversMenu() const {
  // Found by the object name BuildMenu sets; null before the menu exists or when it has no such
  // submenu.
  return menu_ ? menu_->findChild<QMenu*>(QStringLiteral("ScreenSavers1")) : nullptr;
}

QMenu* TfrmMain::LayoutsMenu() const {
  return menu_ ? menu_->findChild<QMenu*>(QStringLiteral("Layouts1")) : nullptr;
}

// The entries are made once per lock; each keeps its path as hint (tool tip) and data, and is
// checkable so that the current layout shows checked.
void TfrmMain::SetLayoutsMenu(const core::LayoutsMenuEntries& entries) {
  QMenu* sub = LayoutsMenu();
  if (!sub) return;
  // Old entries are cleared, so a second call replaces them instead of adding.
  sub->clear();
  const auto add = [this, sub](const core::LayoutMenuEntry& entry, const char* name) {
    QAction* action = sub->addAction(QString::fromStdString(entry.caption));
    action->setObjectName(QLatin1String(name));
    action->setToolTip(QString::fromStdString(entry.path));
    action->setData(QString::fromStdString(entry.path));
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, path = entry.path] {
      if (events_ && !closing_) events_->OnLayoutChosen(path);
    });
  };
  for (const auto& entry : entries.slf) add(entry, "layoutN");
  // SLF layouts go above the separator, HTML ones below it.
  sub->addSeparator();
  for (const auto& entry : entries.html) add(entry, "layoutH");
}

void TfrmMain::CheckLayout(const std::string& path) {
  QMenu* sub = LayoutsMenu();
  if (!sub) return;
  const QString wanted = QString::fromStdString(path);
  for (QAction* action : sub->actions()) {
    // Matching is by exact path text; the separator is not checkable and is skipped, and with no
    // match every entry ends up unchecked.
    if (action->isCheckable()) action->setChecked(action->data().toString() == wanted);
  }
}

core::NativeWindowId TfrmMain::WindowId() {
  // The native window handle, widened to 64 bits.
  return static_cast<std::uint64_t>(winId());
}

std::optional<std::string> TfrmMain::StartSlfPlugin(const core::SlfPluginSpec& item) {
  // Without a plug-in host every section gets the cannot-start caption.
  if (!ports_.plugins) return std::string("Plugin Error #") + std::to_string(core::kPluginErrorCannotStart);
  const core::PluginOutcome outcome =
      ports_.plugins->StartInRect(item.fileName, item.left, item.top, item.width, item.height);
  // The reason is on the console; no message box, which would take the keyboard from the unlock box.
  if (outcome.started) return std::nullopt;
  return outcome.ErrorCaption();
}

QAction* TfrmMain::MenuAction(core::LockMenuCommand command) const {
  // Linear search; the first action recorded for the command wins.
  for (const auto& [c, action] : menuActions_) {
    if (c == command) return action;
  }
  return nullptr;
}

void TfrmMain::OpenMenu() {
  if (closing_) return;
  bar_->MenuButton()->setChecked(true);
  const QPoint at = bar_->mapToGlobal(bar_->MenuButton()->geometry().topLeft());
  // The menu opens upward, its bottom at the button's top edge: a button at global y 1040 and a
  // menu 300 high put its top at y 740.
  menu_->popup(at - QPoint(0, menu_->sizeHint().height()));
}

// The menu timer's tick: the bar shows; the menu opens when its button is up, else it closes.
void TfrmMain::RunMenuTimer() {
  if (closing_) return;
  bar_->show();
  // A collapsed bar grows back to full height before the menu opens above it.
  if (bar_->BarHeight() == BrivakBar::kCollapsedHeight) bar_->SetBarHeight(BrivakBar::kHeight);
  if (menu_->isVisible()) {
    menu_->hide();
    bar_->MenuButton()->setChecked(false);
  } else {
    OpenMenu();
  }
}

// --- Notes, away messages, help ---

int TfrmMain::RunDialog(QDialog& dialog) {
  // dialog_ records the dialog being shown; the menu is closed so it does not stay over it.
  dialog_ = &dialog;
  menu_->hide();
  const int result = dialog.exec();
  AfterModal();
  return result;
}

std::optional<core::NoteEntry> TfrmMain::RunNoteForm(const core::MessageSettings& settings) {
  TfrmLeaveMessage form(this, settings);
  RunDialog(form);
  // The entry is read once the dialog has closed, accepted or not; the form decides what it
  // answers.
  return form.Entry();
}

void TfrmMain::ShowMessages(const core::TMessageList& messages) {
  TfrmMessages reader(this, messages);
  RunDialog(reader);
}

void TfrmMain::SetMessageCount(std::size_t count) {
  panel_->SetMessageCount(static_cast<int>(count));
}

std::string TfrmMain::RunAwayPicker(const core::AwayPickerRequest& request) {
  TfrmPickAwayMsg picker(this, request);
  RunDialog(picker);
  return picker.Chosen();
}

void TfrmMain::SetAwayMessage(const std::string& text) {
  panel_->SetAwayMessage(QString::fromStdString(text));
}

void TfrmMain::ShowUnlockMessage(const std::string& text) {
  panel_->SetUnlockMessage(QString::fromStdString(text));
}

void TfrmMain::StartStatusTimer() {
  brivakTimer_.start();
  // The bar's menu is marked ready, then a first tick runs at once instead of a second later.
  bar_->SetMenuReady(true);
  OnStatusTimer();
}

void TfrmMain::StopStatusTimer() {
  brivakTimer_.stop();
}

void TfrmMain::ApplyBarLook(const core::BarLook& look) {
  // A colour that does not parse keeps the bar's current one and logs a debug line.
  if (const auto color = core::ParseSlfColor(look.color)) {
    bar_->SetColor(SlfQColor(*color));
  } else {
    ports_.log.Debug("exception brivakbar color");
  }
  // A font id that cannot be read throws; the bar then keeps its console font.
  try {
    FontSpec stored;
    SetFontFromID(stored, look.statusFont);
    const auto fontColor = core::ParseSlfColor(stored.color);
    QFont font(QString::fromStdString(stored.name));
    // The point size is kept at 1 or more, as QFont needs a positive size.
    font.setPointSize(std::max(1, stored.size));
    font.setBold(stored.bold);
    font.setItalic(stored.italic);
    // A font colour that does not parse falls back to c0c0c0.
    bar_->SetConsoleFont(font, fontColor ? SlfQColor(*fontColor) : QColor(0xc0, 0xc0, 0xc0));
  } catch (const std::exception&) {
    ports_.log.Debug("exception brivakbar font");
  }
  const auto& general = ports_.passwords.settings.General;
  // Hidden means fully hidden or collapsed, by the same setting the minimize button reads.
  if (look.hidden) {
    if (general.HideBrivakBarOnMinimize) {
      bar_->hide();
    } else {
      bar_->SetBarHeight(BrivakBar::kCollapsedHeight);
    }
  } else {
    bar_->show();
    if (bar_->BarHeight() == BrivakBar::kCollapsedHeight) bar_->SetBarHeight(BrivakBar::kHeight);
  }
  LayoutChrome();
}

void TfrmMain::ShowSystemPanel(bool visible) {
  bar_->ShowSystemPanel(visible);
}

void TfrmMain::UpdateSystemPanel(const core::SystemPanelTexts& texts) {
  bar_->UpdateSystemPanel(texts);
}

void TfrmMain::SwitchConsolePage() {
  bar_->ShowConsolePage(!bar_->ConsolePageShown());
}

void TfrmMain::ShowNetworkState(bool available, bool suspended) {
  bar_->SetNetworkState(available, suspended);
}

void TfrmMain::OnStatusTimer() {
  if (closing_) return;
  if (events_) events_->OnStatusTick();
  // The tick may have ended the lock, so closing_ is checked again before touching the bar.
  if (closing_) return;
  // The bar's console follows the tray console while it is shown.
  if (ports_.console != nullptr && bar_->ConsolePageShown() && bar_->isVisible()) {
    bar_->SetConsoleLines(ports_.console->Lines());
  }
}

void TfrmMain::ShowHelp() {
  // The help index is found under appPath, which must end with a path separator.
  HelpViewer help(this, QString::fromStdString(ports_.appPath + "htmlhelp/index.html"));
  RunDialog(help);
}

// Every dialog above the lock, also those a dialog opened (a box of the options window): each is
// rejected, so that each exec() returns, innermost first, once control gets back to it.
void TfrmMain::CancelDialogs() {
  menu_->hide();
  for (QDialog* dialog : findChildren<QDialog*>()) {
    // Only visible dialogs are rejected; reject makes each exec return Rejected.
    if (dialog->isVisible()) dialog->reject();
  }
}

void TfrmMain::ShowText(const std::string& caption, const std::string& text) {
  QDialog dialog(this);
  dialog.setWindowTitle(QString::fromStdString(caption));
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // The view, buttons and layout are children of the dialog on the stack and go with it.
  auto* view = new QPlainTextEdit(QString::fromStdString(text), &dialog);
  view->setReadOnly(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(view, 1);
  layout->addWidget(buttons);
  dialog.resize(480, 320);
  RunDialog(dialog);
}

bool TfrmMain::OpenDocument(const std::string& pathOrUrl) {
  const QString target = QString::fromStdString(pathOrUrl);
  const QUrl url = target.contains(QStringLiteral("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
  return QDesktopServices::openUrl(url);
}

std::pair<int, int> TfrmMain::CursorPosition() {
  const QPoint at = QCursor::pos();
  return {at.x(), at.y()};
}

bool TfrmMain::HandleHiddenKey(const QKeyEvent& key) {
  // The keypad flag is ignored, so keypad keys count as unmodified.
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = mods == Qt::ControlModifier;
  // Only no modifier or Ctrl alone qualifies; Ctrl+Shift+F5, for example, is never a hidden key.
  if (mods != Qt::NoModifier && !ctrl) return false;
  const int fkey = FunctionKey(key.key());
  const char letter =
      key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z ? static_cast<char>('A' + key.key() - Qt::Key_A) : 0;
  const auto command = core::HiddenKeyCommand(fkey, letter, ctrl);
  if (!command) return false;
  // A key whose feature is missing (its menu item is disabled) does nothing; it is still taken.
  if (core::CommandAvailable(*command) && events_) {
    // Queued, so the command runs after the filter returns, outside the key's own delivery.
    const core::LockMenuCommand c = *command;
    QMetaObject::invokeMethod(
        this,
        [this, c] {
          if (events_ && !closing_) events_->OnMenuCommand(c);
        },
        Qt::QueuedConnection);
  }
  return true;
}

bool TfrmMain::HandleLockKey(const core::KeyEvent& event) {
  // With no events or while closing, keys go on to the widgets.
  if (!events_ || closing_) return false;
  const core::KeyDecision decision = events_->OnLockKey(event);
  if (decision.hideBar) bar_->hide();
  if (decision.openMenu) {
    // Queued, so the menu opens outside the filter; the key itself is eaten.
    QMetaObject::invokeMethod(this, &TfrmMain::RunMenuTimer, Qt::QueuedConnection);
    return true;
  }
  // The session opens "Unlock & Exit" itself; the key goes no further.
  return decision.drop || decision.unlockAndExit;
}

// --- Events ---

void TfrmMain::closeEvent(QCloseEvent* event) {
  // While closing or with no events the close is allowed; otherwise the session's OnCloseQuery
  // decides.
  if (closing_ || !events_ || events_->OnCloseQuery()) {
    event->accept();
    return;
  }
  event->ignore();
}

BRIVAK_APP_WIDE_FILTER bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Objects that are not widgets pass unseen, since the filter is installed on the whole
  // application.
  if (!watched->isWidgetType()) return QWidget::eventFilter(watched, event);
  const bool mouse =
      type == QEvent::MouseMove || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease;
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && !mouse)
    return QWidget::eventFilter(watched, event);
  auto* widget = static_cast<QWidget*>(watched);
  // Only this window's own widgets are looked at; dialogs, being their own windows, get their
  // events unseen.
  if (widget->window() != this || closing_ || !events_) return QWidget::eventFilter(watched, event);
  if (mouse) {
    auto* m = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseMove) {
      const QPoint at = m->globalPosition().toPoint();
      events_->OnPointerMoved(at.x(), at.y());
    } else if (m->button() == Qt::RightButton) {
      events_->OnRightButton();
    }
    // Mouse events are only reported to the session, never swallowed.
    return QWidget::eventFilter(watched, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  // f1Held_ follows F1 on every press and release, autorepeat included.
  if (key->key() == Qt::Key_F1) f1Held_ = type == QEvent::KeyPress;
  if (const int fkey = FunctionKey(key->key()); fkey > 0) {
    if (type == QEvent::KeyPress) {
      // Bit n marks Fn as held: F3 down sets bit 3, value 8; autorepeat releases leave the bit
      // set.
      heldFunctionKeys_ |= 1u << fkey;
    } else if (!key->isAutoRepeat()) {
      heldFunctionKeys_ &= ~(1u << fkey);
    }
  }
  if (type == QEvent::KeyRelease) {
    // The help line is logged once per real F1 release, not per autorepeat.
    if (key->key() == Qt::Key_F1 && !key->isAutoRepeat()) ports_.log.Mem("frmMainHELP");
    return QWidget::eventFilter(watched, event);
  }
  // Autorepeated presses never run hidden commands, so holding the key fires it once.
  if (!key->isAutoRepeat() && HandleHiddenKey(*key)) return true;
  core::KeyEvent lockKey;
  lockKey.key = ToLockKey(key->key());
  // Only presses get this far; releases returned above.
  lockKey.down = true;
  lockKey.altHeld = key->modifiers().testFlag(Qt::AltModifier);
  lockKey.ctrlHeld = key->modifiers().testFlag(Qt::ControlModifier);
  lockKey.f1Held = f1Held_;
  if (HandleLockKey(lockKey)) return true;
  // Keys aimed at the page view go to its own handler first; SwallowPageKey then may drop them,
  // given Ctrl and the held function keys.
  if (pageView_ && pageView_->isAncestorOf(widget)) {
    if (pageKeys_ && pageKeys_(*key)) return true;
    if (core::SwallowPageKey(lockKey.ctrlHeld, heldFunctionKeys_)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmMain::SetPageView(QWidget* view, std::function<bool(const QKeyEvent&)> pageKeys) {
  pageView_ = view;
  // Clearing the view also drops its key handler.
  pageKeys_ = view ? std::move(pageKeys) : nullptr;
  LayoutChrome();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutChrome();
}

void TfrmMain::LayoutChrome() {
  panel_->setGeometry(rect());
  if (pageView_) pageView_->setGeometry(rect());
  if (pluginError_) pluginError_->raise();  // above the page, below the bar
  const int barHeight = bar_->BarHeight();
  // The bar runs along the bottom: a window 1080 high and a bar 30 high put it at y 1050.
  bar_->setGeometry(0, height() - barHeight, width(), barHeight);
  bar_->raise();
  lblTimeToLock_->adjustSize();
  // The countdown sits 8 pixels in from the right, and 8 above the bar, or above the bottom edge
  // when the bar is hidden.
  lblTimeToLock_->move(width() - lblTimeToLock_->width() - 8,
                       height() - (bar_->isHidden() ? 0 : barHeight) - lblTimeToLock_->height() - 8);
  lblTimeToLock_->raise();
}

void TfrmMain::OnTick() {
  if (closing_) return;
  if (events_) events_->OnLockTimer();
  if (closing_) return;  // the tick may have ended the lock
  ShowLiveLabels();
}

void TfrmMain::ShowLiveLabels() {
  const std::int64_t now = ports_.clock.MonotonicMs();
  // Without a system-uptime source the monotonic clock is used in seconds; 5000 ms gives 5.
  const std::int64_t systemUp = ports_.systemUptimeSeconds ? ports_.systemUptimeSeconds() : now / 1000;
  // Lock uptime counts from startMs_, set in ShowLockScreen: 125400 ms after it gives 125 seconds.
  panel_->Tick(ports_.clock.Local(), (now - startMs_) / 1000, systemUp);
}

}  // namespace brivak::ui
