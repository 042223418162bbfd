// brivak3.exe in the notification area: the icon (Shell_NotifyIcon, hint "Brivak 3.0"), its menu
// (app::TrayMenu drawn as a popup HMENU), the double-click that runs the menu's default item, the
// balloons of the return to the tray and of the idle warning, and the console window fed from the
// tray console. The icon comes back when the shell restarts (TaskbarCreated) and goes at the end.
//
// Threads: made, used and destroyed on the UI thread (the main loop's). The console lines written
// on other threads wait in consoleEvents_ (guarded by consoleMutex_) until the window's message
// takes them. The shell's icon calls run on Win32ShellIcon's thread, which answers only through
// the thread-safe console.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Processes.h"
#include "proj/app/TrayController.h"
#include "proj/app/TrayMenu.h"
#include "proj/core/logs/Diagnostics.h"
#include "proj/win32ui/Win32ConsoleWindow.h"
#include "proj/win32ui/Win32MainLoop.h"
#include "proj/win32ui/Win32ShellIcon.h"

namespace brivak::win32ui {

// The icon's window class and callback message: what the shell (and the tests' trayclick) sends a
// mouse action on the icon to.
inline constexpr wchar_t kTrayWindowClass[] = L"TBrivakTray";
inline constexpr UINT kTrayIconMessage = WM_APP + 1;
inline constexpr UINT kTrayIconId = 1;

class Win32LockerTray final : private app::TrayMenuShell {
 public:
  // `windows` are the administrator's windows behind the menu; they outlive the tray.
  Win32LockerTray(app::TrayController& tray, Win32MainLoop& loop, platform::Processes& processes,
                  core::Diagnostics& diagnostics, app::TrayWindows& windows);
  ~Win32LockerTray() override;
  Win32LockerTray(const Win32LockerTray&) = delete;
  Win32LockerTray& operator=(const Win32LockerTray&) = delete;

  // After the controller's start-up: the icon, and the console when the self-test failed.
  void AfterFormCreate();

  Win32ConsoleWindow& Console() { return console_; }
  // The password prompt of the menu's items, for the windows behind them ("change Options", ...).
  bool AskPassword(const std::string& activity, int level) { return Authorize(activity, level); }
  // "Show Console".
  void ShowConsole() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void AddIcon();  // asked of the shell; a refusal is said on the console
  void ShowMenu();
  void RunDefaultItem();  // a double-click on the icon
  void ShowBalloon(const std::string& title, const std::string& text, int seconds);
  void HideBalloon();
  void ApplyConsoleEvents();
  // app::TrayMenuShell
  bool Open(const std::string& path) override;
  bool Confirm(const std::string& caption, const std::string& text) override;
  bool Authorize(const std::string& activity, int level) override;

  app::TrayController& tray_;
  Win32MainLoop& loop_;
  platform::Processes& processes_;
  core::Diagnostics& diagnostics_;
  app::TrayWindows& windows_;
  Win32ConsoleWindow console_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  UINT taskbarCreated_ = 0;
  bool iconWanted_ = false;  // the icon was asked for (and is asked again after a shell restart)
  std::unique_ptr<Win32ShellIcon> shellIcon_;  // the shell's calls, off the UI thread
  std::mutex consoleMutex_;
  std::vector<core::ConsoleEvent> consoleEvents_;  // guarded by consoleMutex_
};

}  // namespace brivak::win32ui
