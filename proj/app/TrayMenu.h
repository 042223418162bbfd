// The tray menu of the locker, described once: its items in order, submenus and separators, the
// default item, which items are offered (files and folders that exist, the update script) and
// which are checked, and what each one does through the controller. The desktop shells (Qt's
// QMenu, Win32's HMENU) draw it and run the chosen item; the windows behind some items are the
// shell's own.
//
// Threads: built and run on the main thread; `enabled` and `checked` are asked when the menu opens.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Processes.h"
#include "proj/app/TrayController.h"

namespace brivak::app {

// The texts of "Turn on Security".
inline constexpr const char* kSecurityCaption = "Are you really sure?";
inline constexpr const char* kSecurityWarning =
    "Secure mode can sometimes make your system unstable if something goes wrong.\r\n"
    "This is still being tested. As this is beta software...\r\n"
    "Only turn on secure mode if Brivak runs OK otherwise. Save all of your work\r\n"
    "if you have not done this before. Use F1 + ALT to emergency exit.";

// What the menu asks of the desktop shell that shows it. Main thread.
class TrayMenuShell {
 public:
  virtual ~TrayMenuShell() = default;
  // Opens a file or folder with the desktop's default program; true when started.
  virtual bool Open(const std::string& path) = 0;
  // "Show Console".
  virtual void ShowConsole() = 0;
  // The stop-icon OK/Cancel question of "Turn on Security"; true on OK.
  virtual bool Confirm(const std::string& caption, const std::string& text) = 0;
  // `Authorize`: the password prompt for `activity`; true when granted at `level` or above.
  virtual bool Authorize(const std::string& activity, int level) = 0;
};

// The administrator's windows behind the menu; each runs its own password guard and security
// event. A shell without one of them says so.
class TrayWindows {
 public:
  virtual ~TrayWindows() = default;
  virtual void Options() = 0;       // "Options"
  virtual void LogManager() = 0;    // "Logs" > "Log Manager"
  virtual void StartManager() = 0;  // "Brivak Manager"
  virtual void Uninstall() = 0;     // "Computer" > "Uninstall Brivak"
  virtual void About() = 0;         // "Help" > "About Brivak..."
  // The deployment folder of the current settings, ending in a separator.
  virtual std::string DeployFolder() const = 0;
};

struct TrayMenuItem {
  std::string text;        // empty: a separator
  bool isDefault = false;  // run by a double-click on the icon
  bool checkable = false;
  std::function<bool()> enabled;         // empty: always offered
  std::function<bool()> checked;         // check items: their mark
  std::function<void()> run;             // the action; none for submenus and separators
  std::function<void(bool)> setChecked;  // check items: the mark changed by the user
  std::vector<TrayMenuItem> items;       // a submenu's items

  bool IsSeparator() const { return text.empty(); }
  bool IsSubmenu() const { return !items.empty(); }
  bool Enabled() const { return !enabled || enabled(); }
  bool Checked() const { return checked && checked(); }
};

struct TrayMenuPorts {
  TrayController& tray;
  platform::Processes& processes;  // the update script
  TrayMenuShell& shell;
  TrayWindows& windows;
};

// The menu, in order. The ports must outlive the items.
std::vector<TrayMenuItem> TrayMenu(const TrayMenuPorts& ports);

// The item of that text (submenus searched depth-first), or null.
const TrayMenuItem* FindTrayItem(const std::vector<TrayMenuItem>& menu, const std::string& text);

// "Exit Brivak": the password first when RequirePasswordToExit says so (level 1 with
// UserExitBrivak, else 2), then the controller's exit. False when the prompt refused.
bool ExitFromTray(TrayController& tray, TrayMenuShell& shell);
// "Turn on Security": on OK secure mode and a lock launch from the tray.
void TurnOnSecurityFromTray(TrayController& tray, TrayMenuShell& shell);

}  // namespace brivak::app
