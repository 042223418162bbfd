// The password prompt of the Win32 interface ("Unlock Brivak"): a small topmost window above the lock
// screen with the instruction, a password box, OK and Cancel, run modally on the main loop. UI thread
// only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "proj/win32ui/Win32MainLoop.h"

namespace brivak::win32ui {

class Win32PasswordPrompt {
 public:
  // `check` answers whether a password entered is right; a wrong one is told ("Incorrect
  // password..") and the box cleared, and the prompt stays.
  Win32PasswordPrompt(HWND owner, std::string instruction, std::function<bool(const std::string&)> check);
  ~Win32PasswordPrompt();
  Win32PasswordPrompt(const Win32PasswordPrompt&) = delete;
  Win32PasswordPrompt& operator=(const Win32PasswordPrompt&) = delete;

  // Shows the prompt and runs `loop` until OK with a right password (true) or Cancel, Escape or the
  // window's close (false). The owner is disabled meanwhile.
  bool Run(Win32MainLoop& loop);
  // Ends a running prompt as if cancelled (the lock is ending).
  void Cancel() { Finish(false); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Ok();
  void Finish(bool granted);

  HWND owner_;
  std::string instruction_;
  std::function<bool(const std::string&)> check_;
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  HFONT font_ = nullptr;
  bool done_ = false;
  bool granted_ = false;
};

}  // namespace brivak::win32ui
