/*
 * Builds the tray menu as a tree of TrayMenuItem values. Each item's action and its enabled and
 * checked tests are lambdas that capture pointers into the ports, so those objects must outlive
 * the items. Small local builders make separators, actions, submenus, disabled entries and
 * path-opening items. Items whose target can come and go ask the file system each time the menu
 * opens. FindTrayItem searches the tree by text, and the two free functions put a password prompt
 * or a confirmation in front of the controller's exit and secure mode.
 */
#include "proj/app/TrayMenu.h"

#include <utility>

namespace brivak::app {

namespace {

// A default item has empty text, which IsSeparator reads as a separator.
TrayMenuItem Separator() {
  return TrayMenuItem{};
}

TrayMenuItem Action(std::string text, std::function<void()> run) {
  TrayMenuItem item;
  item.text = std::move(text);
  item.run = std::move(run);
  return item;
}

TrayMenuItem Submenu(std::string text, std::vector<TrayMenuItem> items) {
  TrayMenuItem item;
  item.text = std::move(text);
  item.items = std::move(items);
  return item;
}

// Listed but never offered: enabled always answers false, and there is no run action.
TrayMenuItem Disabled(std::string text) {
  TrayMenuItem item;
  item.text = std::move(text);
  item.enabled = [] { return false; };
  return item;
}

// An empty path counts as absent without asking the file system; a folder and a file both count.
bool Exists(const platform::FileSystem& files, const std::string& path) {
  return !path.empty() && (files.IsFolder(path) || files.IsFile(path));
}

// An item that opens `path`, offered while the path exists.
TrayMenuItem OpenItem(const TrayMenuPorts& ports, std::string text, std::string path) {
  // The lambdas capture the objects the ports refer to, not the ports struct itself, and take
  // their own copy of the path.
  const platform::FileSystem* files = &ports.tray.Files();
  TrayMenuShell* shell = &ports.shell;
  TrayMenuItem item = Action(std::move(text), [shell, path] { shell->Open(path); });
  item.enabled = [files, path] { return Exists(*files, path); };
  return item;
}

}  // namespace

std::vector<TrayMenuItem> TrayMenu(const TrayMenuPorts& ports) {
  TrayController* tray = &ports.tray;
  TrayMenuShell* shell = &ports.shell;
  TrayWindows* windows = &ports.windows;
  platform::Processes* processes = &ports.processes;
  const platform::FileSystem* files = &ports.tray.Files();
  const ProgramValues& values = ports.tray.Values();

  std::vector<TrayMenuItem> menu;
  TrayMenuItem launch = Action("Launch Brivak", [tray] { tray->LaunchFromTray(); });
  launch.isDefault = true;
  menu.push_back(std::move(launch));
  menu.push_back(Action("Options", [windows] { windows->Options(); }));
  menu.push_back(Separator());

  menu.push_back(Action("Brivak Manager", [windows] { windows->StartManager(); }));
  // The update script comes and goes while the program runs.
  const std::string script = values.updateScriptFile;
  TrayMenuItem update = Action("Run Update Script", [tray, processes, script, folder = values.appPath] {
    // A failed start is only written to the memory log; the user sees nothing.
    if (!processes->Start({script}, folder)) tray->Log().Mem("EX: cannot run " + script);
  });
  update.enabled = [files, script] { return Exists(*files, script); };
  menu.push_back(std::move(update));
  menu.push_back(Separator());

  menu.push_back(Submenu("Logs", {OpenItem(ports, "Open Logs Folder", values.appData + "Logs/"),
                                  Action("Open Today's Log",
                                         [tray, shell, files] {
                                           // The file name is asked at the moment of the click.
                                           // Unlike OpenItem, this item is always offered, and a
                                           // missing file is only logged.
                                           const std::string file = tray->Log().EventLog().TodayFile();
                                           if (Exists(*files, file)) {
                                             shell->Open(file);
                                           } else {
                                             tray->Log().Mem("No log for today yet: " + file);
                                           }
                                         }),
                                  Action("Log Manager", [windows] { windows->LogManager(); })}));
  menu.push_back(Separator());

  TrayMenuItem deploy =
      Action("Brivak Deploy Folder", [shell, windows] { shell->Open(windows->DeployFolder()); });
  // DeployFolder is asked again at each opening because it depends on the current settings.
  deploy.enabled = [files, windows] { return Exists(*files, windows->DeployFolder()); };
  menu.push_back(
      Submenu("Computer", {OpenItem(ports, "Brivak Folder", values.appPath),
                           OpenItem(ports, "Brivak Layouts Folder", values.appData + "layouts/"),
                           std::move(deploy), OpenItem(ports, "Brivak App Data Folder", values.appData),
                           Action("Uninstall Brivak", [windows] { windows->Uninstall(); }),
                           Disabled("My Computer"), Disabled("Power Settings")}));
  menu.push_back(Separator());

  TrayMenuItem debug;
  debug.text = "Show Debug Info";
  debug.checkable = true;
  // The mark reads the console's SHOW_DEBUG flag when the menu opens, and a toggle writes the flag
  // directly.
  debug.checked = [tray] { return tray->Log().TrayConsole().SHOW_DEBUG.load(); };
  debug.setChecked = [tray](bool on) { tray->Log().TrayConsole().SHOW_DEBUG = on; };
  menu.push_back(Submenu("Quality Control", {Action("Show Console", [shell] { shell->ShowConsole(); }),
                                             std::move(debug), Action("Turn on Security", [tray, shell] {
                                               TurnOnSecurityFromTray(*tray, *shell);
                                             })}));
  menu.push_back(
      Submenu("Help", {OpenItem(ports, "Help Table of Contents", values.appPath + "htmlhelp/index.html"),
                       OpenItem(ports, "Readme.txt", values.appPath + "readme.txt"),
                       OpenItem(ports, "Whatsnew.txt", values.appPath + "whatsnew.txt"),
                       Action("About Brivak...", [windows] { windows->About(); })}));
  menu.push_back(Separator());
  menu.push_back(Action("Exit Brivak", [tray, shell] { ExitFromTray(*tray, *shell); }));
  return menu;
}

// A submenu is searched before the siblings that follow it, so the first match in that order wins.
// Separators have empty text, so searching for "" finds the first separator.
const TrayMenuItem* FindTrayItem(const std::vector<TrayMenuItem>& menu, const std::string& text) {
  for (const TrayMenuItem& item : menu) {
    if (item.text == text) return &item;
    if (const TrayMenuItem* inner = FindTrayItem(item.items, text)) return inner;
  }
  return nullptr;
}

bool ExitFromTray(TrayController& tray, TrayMenuShell& shell) {
  const core::TBrivakSettings& settings = tray.Settings();
  if (settings.Security.RequirePasswordToExit) {
    // Authorize grants at the given level or above. For example, with UserExitBrivak set, the
    // level is 1, which admits more accounts than level 2.
    const int level = settings.Security.UserExitBrivak ? 1 : 2;
    if (!shell.Authorize("Exit Brivak", level)) return false;
  }
  tray.ExitBrivak();
  return true;
}

void TurnOnSecurityFromTray(TrayController& tray, TrayMenuShell& shell) {
  // Cancel returns before anything changes.
  if (!shell.Confirm(kSecurityCaption, kSecurityWarning)) return;
  tray.TurnOnSecurity();  // secure mode, and the lock launch from the tray
}

}  // namespace brivak::app
