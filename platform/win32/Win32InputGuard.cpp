/*
 * Take records the window and calls Retry, which installs the low-level keyboard hook when no
 * other guard holds it. HookProc builds a HookedKey from each event and tracks the Windows key
 * itself in winDown_. It returns 1 for keys SwallowedWhileLocked picks and passes every other key
 * on. Release removes the hook and resets the report.
 */
#include "platform/win32/Win32InputGuard.h"

#include <windows.h>

namespace brivak::platform {

namespace {
// The guard whose hook is installed; UI thread only (see the header).
Win32InputGuard* g_hooked = nullptr;

bool Down(int key) {
  // The high bit is set while the key is down at the moment of the call.
  return (::GetAsyncKeyState(key) & 0x8000) != 0;
}
}  // namespace

bool SwallowedWhileLocked(const HookedKey& key) {
  if (key.winHeld) return true;  // the shell's Windows-key shortcuts
  switch (key.virtualKey) {
    case VK_LWIN:
    case VK_RWIN:
    case VK_SLEEP:
      return true;
    case VK_TAB:
      return key.altHeld;  // Alt+Tab
    case VK_ESCAPE:
      return key.altHeld || key.ctrlHeld;  // Alt+Esc, Ctrl+Esc, Ctrl+Shift+Esc
    default:
      return false;
  }
}

Win32InputGuard::~Win32InputGuard() {
  Release();
}

std::intptr_t __stdcall Win32InputGuard::HookProc(int code, std::uintptr_t wParam, std::intptr_t lParam) {
  if (code == HC_ACTION && g_hooked != nullptr) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    HookedKey key;
    key.virtualKey = event->vkCode;
    // The event's own Alt flag is or'ed with the async state, so Alt counts when either one shows
    // it.
    key.altHeld = (event->flags & LLKHF_ALTDOWN) != 0 || Down(VK_MENU);
    key.ctrlHeld = Down(VK_CONTROL);
    if (event->vkCode == VK_LWIN || event->vkCode == VK_RWIN) {
      const bool down = (event->flags & LLKHF_UP) == 0;
      // The message goes out only when winDown_ was false. With Alt and Ctrl both held, lParam is
      // 3.
      if (down && !g_hooked->winDown_ && g_hooked->window_ != nullptr) {
        ::PostMessageW(static_cast<HWND>(g_hooked->window_), kWindowsKeyMessage, event->vkCode,
                       (key.altHeld ? 1 : 0) | (key.ctrlHeld ? 2 : 0));
      }
      // A release clears winDown_, so later keys are no longer swallowed as Windows-key shortcuts.
      g_hooked->winDown_ = down;
    }
    key.winHeld = g_hooked->winDown_;
    if (SwallowedWhileLocked(key)) {
      ++g_hooked->swallowed_;
      // A nonzero return ends the event here, and CallNextHookEx is skipped.
      return 1;
    }
  }
  return ::CallNextHookEx(nullptr, code, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

GrabReport Win32InputGuard::Take(NativeWindow window) {
  taken_ = true;
  window_ = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
  return Retry();
}

GrabReport Win32InputGuard::Retry() {
  // Without a Take, nothing is installed and the last report comes back unchanged.
  if (!taken_) return state_;
  // Installs only when g_hooked is free or already this guard. A second guard is reported
  // HeldElsewhere instead.
  if (hook_ == nullptr && (g_hooked == nullptr || g_hooked == this)) {
    hook_ = ::SetWindowsHookExW(WH_KEYBOARD_LL, reinterpret_cast<HOOKPROC>(&Win32InputGuard::HookProc),
                                ::GetModuleHandleW(nullptr), 0);
    if (hook_ != nullptr) {
      g_hooked = this;
      // Each new hook starts its count and its Windows-key record afresh.
      swallowed_ = 0;
      winDown_ = false;
    }
  }
  state_.keyboard = hook_ != nullptr ? GrabStatus::Held
                                     : (g_hooked != nullptr ? GrabStatus::HeldElsewhere : GrabStatus::Failed);
  // Always Held, since no pointer hook is made.
  state_.pointer = GrabStatus::Held;
  return state_;
}

void Win32InputGuard::Release() {
  if (hook_ != nullptr) {
    ::UnhookWindowsHookEx(static_cast<HHOOK>(hook_));
    hook_ = nullptr;
    if (g_hooked == this) g_hooked = nullptr;
  }
  taken_ = false;
  window_ = nullptr;
  // After Release, State() reads the default report.
  state_ = GrabReport{};
}

}  // namespace brivak::platform
