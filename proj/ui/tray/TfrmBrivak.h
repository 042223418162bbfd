// `TfrmBrivak`: the locker's face in the desktop while no lock screen is shown: the tray icon with
// its menu, the console window and the tray balloon after a lock. The logic (start-up, lock
// launch, return to the tray) is the controller's (app::TrayController); the administrator's
// windows behind the menu are AdministrationWindows'. GUI thread only.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/DesktopNotifier.h"
#include "platform/Processes.h"
#include "proj/app/TrayController.h"
#include "proj/app/TrayMenu.h"
#include "proj/ui/dialogs/AdministrationWindows.h"
#include "proj/ui/tray/ConsoleWindow.h"
#include "proj/ui/dialogs/PasswordDialogs.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace brivak::ui {

// The texts of "Turn on Security".
inline constexpr const char* kSecurityCaption = app::kSecurityCaption;
inline constexpr const char* kSecurityWarning = app::kSecurityWarning;

struct TrayWindowPorts {
  app::TrayController& tray;
  core::Diagnostics& diagnostics;
  platform::Processes& processes;
  // The prompts' context; asked for when a prompt opens (after the start-up made the settings).
  std::function<PasswordContext()> passwords;
  // Whether a system tray exists; QSystemTrayIcon::isSystemTrayAvailable when empty.
  std::function<bool()> trayAvailable;
  // Opens a file or folder with the desktop's default program; QDesktopServices when empty.
  std::function<bool(const std::string& path)> open;
  // "Options", "Log Manager", "Brivak Manager", "About Brivak..." and "Uninstall Brivak".
  AdministrationWindows& administration;
  // Where no tray shows the icon, the balloons of remote notes become desktop notifications; null:
  // a console line.
  platform::DesktopNotifier* notifier = nullptr;
};

// The menu is app::TrayMenu's; this form is its shell (prompts, questions, the console).
class TfrmBrivak : public QObject, private app::TrayMenuShell {
  Q_OBJECT

 public:
  explicit TfrmBrivak(TrayWindowPorts ports, QObject* parent = nullptr);
  ~TfrmBrivak() override;

  // After the controller's start-up: the icon and the menu (the paths they open exist now), and
  // the console when the self-test failed.
  void AfterFormCreate();

  QMenu& TrayMenu() { return *menu_; }
  ConsoleWindow& Console() { return *console_; }
  QSystemTrayIcon* TrayIcon() { return icon_.get(); }
  // The item of that text (menus searched depth-first), or null.
  QAction* FindAction(const QString& text) const;

  // Menu actions, also for tests.
  void LaunchBrivak();
  void ShowConsole() override;
  void TurnOnSecurity();
  void ExitBrivak();
  // The balloon after the return to the tray.
  void ShowBalloon();

 signals:
  // A balloon was requested (title, text); tests and a tray-less desktop observe it.
  void balloonShown(QString title, QString text);
  // The idle warning's balloon was withdrawn.
  void balloonHidden();

 private:
  // Main thread: applies the console changes that came in, in their order.
  Q_INVOKABLE void ApplyConsoleEvents();
  void BuildMenu();
  void AddItems(QMenu* menu, const std::vector<app::TrayMenuItem>& items);
  // app::TrayMenuShell
  bool Open(const std::string& path) override;
  bool Confirm(const std::string& caption, const std::string& text) override;
  bool Authorize(const std::string& activity, int level) override;

  TrayWindowPorts ports_;
  std::unique_ptr<app::TrayWindows> windows_;  // the administration windows, as the menu sees them
  std::vector<app::TrayMenuItem> items_;       // the menu's description; the actions point into it
  std::unique_ptr<ConsoleWindow> console_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  bool displayChangePending_ = false;  // a "Display Changed" line is queued
  // Console changes from any thread wait here for ApplyConsoleEvents (queued by name once per
  // change), so that no closure built on another thread travels inside Qt's event (Qt is built
  // without the thread sanitizer, which sees the hand-over through this mutex).
  std::mutex consoleEventsMutex_;
  std::vector<core::ConsoleEvent> consoleEvents_;  // guarded by consoleEventsMutex_
};

}  // namespace brivak::ui
