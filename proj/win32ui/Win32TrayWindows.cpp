/*
 * Implements the tray menu's administrator actions for the Win32 interface. Options opens the
 * options dialog only after the authorize callback accepts the administrator level. The manager
 * and uninstaller are started through ShellExecuteW from the program folder. Message shows results
 * and warnings in a foreground message box.
 */
#include "proj/win32ui/Win32TrayWindows.h"

#include <shellapi.h>

#include "platform/win32/WinText.h"
#include "proj/core/deploy/DeployFolder.h"
#include "proj/core/remote/RemoteEvents.h"
#include "proj/win32ui/Win32OptionsDialog.h"

namespace brivak::win32ui {

namespace {

using platform::win32::NativePath;
using platform::win32::Widen;

constexpr const char* kCaption = "Brivak 3.1";

}  // namespace

void Win32TrayWindows::Message(const std::string& text, UINT icon) {
  ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(kCaption).c_str(), MB_OK | icon | MB_SETFOREGROUND);
}

void Win32TrayWindows::Options() {
  // With no authorize callback set, Options does nothing at all.
  if (!authorize_) return;
  if (!authorize_("change Options", kLevelAdmin)) {
    const app::ShellContext shell = tray_.Shell();
    // A refused prompt is reported as a security event, but only when the shell context supplies a
    // handler.
    if (shell.securityEvent) shell.securityEvent(std::string(core::security_event::kBadPasswordOptions));
    return;
  }
  RunWin32OptionsDialog(nullptr, loop_, tray_.Shell());
}

void Win32TrayWindows::LogManager() {
  tray_.Log().Mem("Log Manager: not in the Windows program yet.");
  Message("The log viewer is not part of the Windows program yet.\r\nThe day logs are in " +
              NativePath(tray_.Values().appData + "Logs/"),
          MB_ICONINFORMATION);
}

void Win32TrayWindows::StartBeside(const std::string& file, const std::string& what) {
  const std::string path = NativePath(tray_.Values().appPath + file);
  // ShellExecuteW returns a value above 32 on success. Any lower value is logged and reported in a
  // warning naming the missing path.
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(::GetDesktopWindow(), L"open", Widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return;
  tray_.Log().Mem("EX: cannot start " + path);
  Message(what + " is not there: " + path, MB_ICONWARNING);
}

void Win32TrayWindows::StartManager() {
  StartBeside("brivakmanager.exe", "The Brivak Manager");
}

void Win32TrayWindows::Uninstall() {
  StartBeside("uninst.exe", "The uninstaller");
}

void Win32TrayWindows::About() {
  Message(tray_.Values().fullVersionString + "\r\nWorkstation locker", MB_ICONINFORMATION);
}

std::string Win32TrayWindows::DeployFolder() const {
  return NativePath(core::DeployFolderPath(tray_.Settings().General.DeployFolder, "C:"));
}

}  // namespace brivak::win32ui
