// The administrator's windows behind the tray menu of brivak3.exe, as far as the Win32 interface has
// them: "Options" opens the options dialog behind the administrator's password, "Brivak Manager"
// and "Uninstall Brivak" start the programs beside brivak3.exe, "About Brivak..." shows the version;
// the log viewer is not drawn in Win32 yet, and its item says so in a message box. A fuller set of windows
// replaces this one through Win32LockerTray's constructor. UI thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "proj/app/TrayController.h"
#include "proj/app/TrayMenu.h"
#include "proj/win32ui/Win32MainLoop.h"

namespace brivak::win32ui {

class Win32TrayWindows final : public app::TrayWindows {
 public:
  Win32TrayWindows(app::TrayController& tray, Win32MainLoop& loop) : tray_(tray), loop_(loop) {}
  // The password prompt that guards the windows (the tray's); unset: they stay closed.
  void SetAuthorize(std::function<bool(const std::string& activity, int level)> authorize) {
    authorize_ = std::move(authorize);
  }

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
  Win32MainLoop& loop_;
  std::function<bool(const std::string&, int)> authorize_;
};

}  // namespace brivak::win32ui
