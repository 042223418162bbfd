// The lock's low-level keyboard hook: which keys it swallows, and, with the system's own input
// (SendInput), that a hook installed before the lock's sees the letters but not the ways out while
// the guard holds the keyboard, and everything again after Release. Hooks run newest first.
#include "platform/win32/Win32InputGuard.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

namespace brivak::platform {
namespace {

TEST(Win32InputGuard, SwallowsTheWaysOutAndLetsTheRestThrough) {
  struct Case {
    HookedKey key;
    bool swallowed;
  };
  const Case cases[] = {
      {{VK_LWIN, false, false}, true},     {{VK_RWIN, false, false}, true},
      {{VK_SLEEP, false, false}, true},    {{VK_TAB, true, false}, true},
      {{VK_ESCAPE, true, false}, true},    {{VK_ESCAPE, false, true}, true},
      {{VK_TAB, false, false}, false},     {{VK_ESCAPE, false, false}, false},
      {{VK_F4, true, false}, false},       {{'A', false, false}, false},
      {{VK_RETURN, false, false}, false},  {{VK_LMENU, true, false}, false},
      {{VK_LCONTROL, false, true}, false}, {{VK_TAB, false, false, true}, true},
      {{'L', false, false, true}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SwallowedWhileLocked(c.key), c.swallowed)
        << "key " << c.key.virtualKey << " alt " << c.key.altHeld << " ctrl " << c.key.ctrlHeld;
  }
}

// A hook of another program, installed before the lock's: records the keys pressed.
std::vector<DWORD>* g_seen = nullptr;
LRESULT CALLBACK RecordingHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && g_seen != nullptr && (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN)) {
    g_seen->push_back(reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

INPUT Key(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// Presses Win, Win+Tab, Alt+Tab, Ctrl+Esc, then the letter A, and takes messages until the recording hook
// has seen the A (5 s at most).
std::vector<DWORD> PressTheWaysOutThenA() {
  std::vector<DWORD> seen;
  g_seen = &seen;
  std::vector<INPUT> inputs = {Key(VK_LWIN, false),     Key(VK_LWIN, true),    Key(VK_LMENU, false),
                               Key(VK_TAB, false),      Key(VK_TAB, true),     Key(VK_LMENU, true),
                               Key(VK_LCONTROL, false), Key(VK_ESCAPE, false), Key(VK_ESCAPE, true),
                               Key(VK_LCONTROL, true),  Key('A', false),       Key('A', true)};
  EXPECT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline &&
         (seen.empty() || seen.back() != static_cast<DWORD>('A'))) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  g_seen = nullptr;
  return seen;
}

bool Has(const std::vector<DWORD>& seen, DWORD key) {
  for (DWORD k : seen) {
    if (k == key) return true;
  }
  return false;
}

TEST(Win32InputGuard, AnEarlierHookSeesLettersButNotTheWaysOutWhileHeld) {
  HHOOK other = ::SetWindowsHookExW(WH_KEYBOARD_LL, &RecordingHook, ::GetModuleHandleW(nullptr), 0);
  ASSERT_NE(other, nullptr);
  {
    Win32InputGuard guard;
    const GrabReport report = guard.Take(kRootWindow);
    ASSERT_TRUE(report.KeyboardHeld());
    const std::vector<DWORD> locked = PressTheWaysOutThenA();
    std::string keys;
    for (DWORD k : locked) keys += std::to_string(k) + " ";
    ASSERT_TRUE(Has(locked, 'A')) << "the letter reaches the other hook; it saw: " << keys << " swallowed "
                                  << guard.Swallowed();
    EXPECT_FALSE(Has(locked, VK_LWIN));
    EXPECT_FALSE(Has(locked, VK_TAB));
    EXPECT_FALSE(Has(locked, VK_ESCAPE));
    EXPECT_GE(guard.Swallowed(), 3);

    guard.Release();
    EXPECT_EQ(guard.State().keyboard, GrabStatus::NotTried);
    const std::vector<DWORD> unlocked = PressTheWaysOutThenA();
    ASSERT_TRUE(Has(unlocked, 'A'));
    EXPECT_TRUE(Has(unlocked, VK_LWIN));
    EXPECT_TRUE(Has(unlocked, VK_TAB));
    EXPECT_TRUE(Has(unlocked, VK_ESCAPE));
  }
  ::UnhookWindowsHookEx(other);
}

}  // namespace
}  // namespace brivak::platform
