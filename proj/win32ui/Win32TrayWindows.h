// The administrator's windows behind the tray menu of brivak3.exe, as far as the Win32 interface has
// them: "Brivak Manager" and "Uninstall Brivak" start the programs beside brivak3.exe, "About
// Brivak..." shows the version; the options dialog and the log viewer are not drawn in Win32 yet, and
// their items say so in a message box. A fuller set of windows replaces this one through
// Win32LockerTray's constructor. UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "proj/app/TrayController.h"
#include "proj/app/TrayMenu.h"

namespace brivak::win32ui {

class Win32TrayWindows final : public app::TrayWindows {
 public:
  explicit Win32TrayWindows(app::TrayController& tray) : tray_(tray) {}

  void Options() override;
  void LogManager() override;
  void StartManager() override;
  void Uninstall() override;
  void About() override;
  // DeployFolder, else C:\BrivakDeploy\.
  std::string DeployFolder() const override;

 private:
  void Message(const std::string& text, UINT icon);
  // Starts `file` of the program folder; a message names it when it is not there.
  void StartBeside(const std::string& file, const std::string& what);

  app::TrayController& tray_;
};

}  // namespace brivak::win32ui
