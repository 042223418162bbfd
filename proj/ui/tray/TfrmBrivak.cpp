/*
 * Presents the tray icon, its menu, the console window and the balloons, and wires them to the
 * controller and diagnostics ports. The constructor registers callbacks that capture this; the
 * destructor replaces them with empty ones. AfterFormCreate must run after that to build the menu
 * from app::TrayMenu's item descriptions and to create the icon. Each QAction keeps a pointer into
 * items_ and rereads enabled and checked state whenever its menu opens. Console changes and screen
 * changes reach the GUI thread as queued calls.
 */
#include "proj/ui/tray/TfrmBrivak.h"

#include <QAction>
#include <QDesktopServices>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QUrl>

#include <utility>

#include "proj/core/lock/CoveragePlan.h"
#include "proj/ui/lockscreen/ScreenCovers.h"

namespace brivak::ui {

namespace {

// The administration windows as the tray menu sees them.
class AdministrationTrayWindows final : public app::TrayWindows {
 public:
  // Forwards each menu request to the referenced windows, which must outlive this adapter.
  explicit AdministrationTrayWindows(AdministrationWindows& windows) : windows_(windows) {}
  void Options() override { windows_.TrayOptions(); }
  void LogManager() override { windows_.TrayLogManager(); }
  void StartManager() override { windows_.StartManager(); }
  void Uninstall() override { windows_.Uninstall(); }
  void About() override { windows_.About(nullptr); }
  std::string DeployFolder() const override { return windows_.DeployFolder(); }

 private:
  AdministrationWindows& windows_;
};

// Draws the 32x32 tray image at run time: a dark blue rounded square with a bold white letter.
QIcon TrayImage() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x10, 0x30, 0x70));
  painter.setPen(Qt::white);
  // The 1-pixel inset keeps the antialiased border inside the pixmap.
  painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  QFont font;
  font.setBold(true);
  font.setPixelSize(22);
  painter.setFont(font);
  painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("B"));
  return QIcon(pixmap);
}

}  // namespace

// ports_ is declared before windows_, so ports_.administration is already moved in when the
// adapter takes its reference.
TfrmBrivak::TfrmBrivak(TrayWindowPorts ports, QObject* parent)
    : QObject(parent),
      ports_(std::move(ports)),
      windows_(std::make_unique<AdministrationTrayWindows>(ports_.administration)),
      console_(std::make_unique<ConsoleWindow>()),
      menu_(std::make_unique<QMenu>()) {
  menu_->setObjectName(QStringLiteral("traypop"));
  // The console follows the tray console; changes come from any thread and are applied here.
  console_->SetLines(ports_.diagnostics.TrayConsole().Lines());
  // The observer may run on any thread. It copies the event under the mutex and queues one
  // ApplyConsoleEvents per event. The first call drains the whole vector, so later calls find it
  // empty and do nothing.
  ports_.diagnostics.SetObserver([this](const core::ConsoleEvent& event) {
    if (event.target != core::ConsoleTarget::kTray) return;
    {
      std::lock_guard lock(consoleEventsMutex_);
      consoleEvents_.push_back(event);
    }
    QMetaObject::invokeMethod(this, "ApplyConsoleEvents", Qt::QueuedConnection);
  });
  console_->SetExitOnClick([this] { return ports_.tray.ExitOnClick(); },
                           [this] { ports_.tray.OnEndSession(); });
  // true shows the console centred without taking focus; false hides it.
  ports_.tray.SetStartupConsoleHandler([this](bool shown) {
    if (shown) {
      console_->ShowStartup();
    } else {
      console_->hide();
    }
  });
  // `compinfoDisplayChange`: every change of the monitors is said on the console, locked or not
  // (a lock re-covers them itself). Several signals come for one change: one line, on the next
  // turn of the loop.
  WatchScreenChanges(this, [this] {
    // std::exchange returns the old flag. Only the first signal of a burst queues a line; for
    // example, three signals in one turn produce one line.
    if (std::exchange(displayChangePending_, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The flag is reset before the line is written, so a later change queues again.
          displayChangePending_ = false;
          ports_.diagnostics.Mem(core::DisplayChangedLine(QtMonitors()));
        },
        Qt::QueuedConnection);
  });
  ports_.tray.SetBackToTrayHandler([this] {
    ShowBalloon();
    ports_.administration.CheckForUpdates();
  });
  ports_.tray.SetBalloonHandlers(
      [this](const std::string& title, const std::string& text, int seconds) {
        const QString qTitle = QString::fromStdString(title);
        const QString qText = QString::fromStdString(text);
        // There are three routes: the icon's balloon (seconds become milliseconds, so 5 gives
        // 5000), the desktop notifier, or a plain console line.
        if (icon_) {
          icon_->showMessage(qTitle, qText, QSystemTrayIcon::NoIcon, seconds * 1000);
        } else if (ports_.notifier) {
          core::Diagnostics* log = &ports_.diagnostics;
          // The callback captures the diagnostics pointer and copies of the texts, not this. It
          // logs only when the notifier reports a non-empty error.
          ports_.notifier->Notify(title, text, seconds, [log, title, text](const std::string& error) {
            if (!error.empty()) log->Mem(title + ": " + text + " (no desktop notification: " + error + ")");
          });
        } else {
          ports_.diagnostics.Mem(title + ": " + text);
        }
        // The signal is emitted whichever route was taken.
        emit balloonShown(qTitle, qText);
      },
      [this] {
        // A tray icon has no call to withdraw its message; showing the icon afresh drops it.
        if (icon_ && icon_->isVisible()) {
          icon_->hide();
          icon_->show();
        }
        emit balloonHidden();
      });
}

TfrmBrivak::~TfrmBrivak() {
  // The controller and diagnostics are only referenced, not owned. Clearing the handlers stops
  // them calling lambdas that capture a destroyed this.
  ports_.tray.SetBackToTrayHandler({});
  ports_.tray.SetStartupConsoleHandler({});
  ports_.tray.SetBalloonHandlers({}, {});
  ports_.diagnostics.SetObserver({});
  if (icon_) icon_->hide();
}

void TfrmBrivak::ApplyConsoleEvents() {
  std::vector<core::ConsoleEvent> events;
  {
    std::lock_guard lock(consoleEventsMutex_);
    // Swapping empties the pending vector while the lock is held briefly. The events are then
    // applied outside the lock, in arrival order.
    events.swap(consoleEvents_);
  }
  for (const core::ConsoleEvent& event : events) console_->Apply(event);
}

void TfrmBrivak::AfterFormCreate() {
  BuildMenu();
  // A trayAvailable port, when set, replaces Qt's own check.
  const bool available =
      ports_.trayAvailable ? ports_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
  if (available) {
    // The icon exists only when a tray is available; everything else tests icon_ for null.
    icon_ = std::make_unique<QSystemTrayIcon>(TrayImage());
    icon_->setToolTip(QStringLiteral("Brivak 3.0"));
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      // Only a double-click launches; the context menu opens through Qt.
      if (reason == QSystemTrayIcon::DoubleClick) LaunchBrivak();
    });
    connect(icon_.get(), &QSystemTrayIcon::messageClicked, this, [] {});
    icon_->show();
  } else {
    ports_.diagnostics.Mem("No system tray on this desktop: the tray icon is not shown.");
  }
  // A failed self-test leaves the console as the one way out: a click on it ends the program.
  if (ports_.tray.ExitOnClick()) ShowConsole();
}

bool TfrmBrivak::Open(const std::string& path) {
  // Qt's desktop services are used only when no open port is set.
  if (ports_.open) return ports_.open(path);
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool TfrmBrivak::Confirm(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok | QMessageBox::Cancel);
  // Returns true only when Ok is chosen; any other way of closing the box counts as refusal.
  return box.exec() == QMessageBox::Ok;
}

bool TfrmBrivak::Authorize(const std::string& activity, int level) {
  // Without a password prompt every protected activity is refused and logged.
  if (!ports_.passwords) {
    ports_.diagnostics.Mem("No password prompt in this program: " + activity + " refused.");
    return false;
  }
  // The context is fetched at each prompt, because the settings it needs are made during start-up.
  PasswordContext context = ports_.passwords();
  return ui::Authorize(nullptr, context, activity, level);
}

// Walks the item tree depth-first: separators become separators, submenus recurse, and every other
// item becomes an action.
void TfrmBrivak::AddItems(QMenu* menu, const std::vector<app::TrayMenuItem>& items) {
  for (const app::TrayMenuItem& item : items) {
    if (item.IsSeparator()) {
      menu->addSeparator();
      continue;
    }
    const QString text = QString::fromStdString(item.text);
    QAction* action = nullptr;
    if (item.IsSubmenu()) {
      QMenu* submenu = menu->addMenu(text);
      AddItems(submenu, item.items);
      action = submenu->menuAction();
    } else {
      action = menu->addAction(text);
    }
    const app::TrayMenuItem* described = &item;  // items_ is not changed after the build
    action->setEnabled(item.Enabled());
    if (item.isDefault) {
      QFont bold = action->font();
      bold.setBold(true);
      action->setFont(bold);
      // The default item is shown bold and made the menu's default action.
      menu->setDefaultAction(action);
    }
    if (item.checkable) {
      action->setCheckable(true);
      action->setChecked(item.Checked());
      // Toggling reports the new state only when the item has a setChecked callback.
      connect(action, &QAction::toggled, this, [described](bool on) {
        if (described->setChecked) described->setChecked(on);
      });
    }
    if (item.run) connect(action, &QAction::triggered, this, [described] { described->run(); });
    // What is offered and checked is asked again each time the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [action, described] {
      action->setEnabled(described->Enabled());
      if (described->checkable) action->setChecked(described->Checked());
    });
  }
}

void TfrmBrivak::BuildMenu() {
  menu_->clear();
  // The menu is described anew with this form as its shell and windows_ as its administration
  // windows.
  items_ = app::TrayMenu(app::TrayMenuPorts{ports_.tray, ports_.processes, *this, *windows_});
  AddItems(menu_.get(), items_);
}

QAction* TfrmBrivak::FindAction(const QString& text) const {
  // Held in a std::function so the lambda can call itself. The first action whose text matches
  // exactly wins, searching submenus depth-first.
  std::function<QAction*(const QMenu*)> find = [&](const QMenu* menu) -> QAction* {
    for (QAction* action : menu->actions()) {
      if (action->text() == text) return action;
      if (action->menu()) {
        if (QAction* inner = find(action->menu())) return inner;
      }
    }
    return nullptr;
  };
  return find(menu_.get());
}

void TfrmBrivak::LaunchBrivak() {
  ports_.tray.LaunchFromTray();
}

void TfrmBrivak::ShowConsole() {
  console_->ShowConsole();
}

void TfrmBrivak::TurnOnSecurity() {
  // This form serves as the shell for the controller's prompts and questions.
  app::TurnOnSecurityFromTray(ports_.tray, *this);
}

void TfrmBrivak::ExitBrivak() {
  app::ExitFromTray(ports_.tray, *this);
}

void TfrmBrivak::ShowBalloon() {
  const QString title = QStringLiteral("Brivak 3.1");
  const QString text = QString::fromStdString(ports_.tray.BalloonText());
  // The balloon lasts 3000 ms. With no icon, only the signal reports it.
  if (icon_) icon_->showMessage(title, text, QSystemTrayIcon::NoIcon, 3000);
  emit balloonShown(title, text);
}

}  // namespace brivak::ui
