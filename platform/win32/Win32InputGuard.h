// The lock's hold on the keyboard on Windows: a low-level keyboard hook (WH_KEYBOARD_LL) that
// swallows the keys people use to leave a locker before any other program (or the shell) sees them:
// both Windows keys and every key pressed with one (Win+Tab, Win+L, Win+D, ...), Alt+Tab, Alt+Esc, Ctrl+Esc,
// Ctrl+Shift+Esc and the Sleep key. Alt+F4 and every other key go on to the lock screen, which asks
// for the password on Alt+F4. Ctrl+Alt+Del cannot be caught by any program (the policies take away
// what its screen offers). The pointer needs no hook: the lock's topmost windows lie under it
// wherever it goes.
//
// Threading: Take, Retry and Release run on the UI thread, which installs the hook; the system calls
// the hook on that thread while it takes messages, so the thread must keep its message loop running.
// The hook procedure reaches the guard through one file-level pointer (a hook carries no context of
// its own); one guard holds the hook at a time.
#pragma once

#include <cstdint>

#include "platform/InputGuard.h"

namespace brivak::platform {

// One key event as the hook sees it: the virtual key and the modifiers held with it.
struct HookedKey {
  std::uint32_t virtualKey = 0;
  bool altHeld = false;
  bool ctrlHeld = false;
  bool winHeld = false;  // a Windows key is down (the hook's own record: it swallows those keys)
};

// Whether the hook swallows this key press or release while the lock holds the keyboard.
bool SwallowedWhileLocked(const HookedKey& key);

// Posted to the window given to Take when a Windows key goes down (not its auto-repeat): the key
// itself is swallowed, and the lock screen opens its menu on it as the Qt one does. wParam: the
// virtual key (VK_LWIN or VK_RWIN); lParam: 1 when Alt was held, 2 when Ctrl was, both or'ed.
inline constexpr unsigned kWindowsKeyMessage = 0x8000 + 0x2A;  // WM_APP + 42

class Win32InputGuard final : public InputGuard {
 public:
  Win32InputGuard() = default;
  ~Win32InputGuard() override;  // removes the hook
  Win32InputGuard(const Win32InputGuard&) = delete;
  Win32InputGuard& operator=(const Win32InputGuard&) = delete;

  // Installs the hook (the window is not needed: the hook covers the whole desktop). Keyboard Held
  // when it is installed, Failed when the system refused it; the pointer reads Held.
  GrabReport Take(NativeWindow window) override;
  GrabReport Retry() override;
  void Release() override;
  GrabReport State() const override { return state_; }
  // How many key events the hook has swallowed since it was installed (for checks).
  int Swallowed() const { return swallowed_; }

 private:
  static std::intptr_t __stdcall HookProc(int code, std::uintptr_t wParam, std::intptr_t lParam);
  void* hook_ = nullptr;  // HHOOK
  bool taken_ = false;    // a Take since the last Release
  int swallowed_ = 0;
  bool winDown_ = false;  // a Windows key is held, as the hook saw it
  void* window_ = nullptr;  // HWND told of a Windows key (Take's window); null: none
  GrabReport state_;
};

}  // namespace brivak::platform
