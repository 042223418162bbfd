// The desktop manager's Windows side: a hidden window whose message loop runs the program, the
// notification-area icon (Shell_NotifyIcon; menu "Open console", "Quit"; a double-click opens the
// console), the system's browser (ShellExecute) and message boxes. A console window made for this
// program alone (a start from the Start menu) is let go; a console it shares keeps Ctrl+C.
//
// Threads: Post may be called from any thread; everything else on the thread that made the object.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "manager/app/desktop/DesktopManager.h"

namespace brivak::manager::win32ui {

class Win32TrayShell final : public app::DesktopShell {
 public:
  Win32TrayShell();
  ~Win32TrayShell() override;
  Win32TrayShell(const Win32TrayShell&) = delete;
  Win32TrayShell& operator=(const Win32TrayShell&) = delete;

  void Post(std::function<void()> task) override;
  bool ShowIcon(const std::string& hint, Menu menu) override;
  void Run() override;
  void Quit() override;
  bool OpenInSystemBrowser(const std::string& url) override;
  void ShowError(const std::string& text) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool AddIcon();
  void ShowMenu();
  void RunPosted();

  HWND window_ = nullptr;
  UINT taskbarCreated_ = 0;
  bool iconShown_ = false;
  bool consoleReleased_ = false;  // the console made for this program was let go
  std::wstring hint_;
  Menu menu_;
  std::mutex mutex_;  // guards posted_
  std::deque<std::function<void()>> posted_;
};

}  // namespace brivak::manager::win32ui
