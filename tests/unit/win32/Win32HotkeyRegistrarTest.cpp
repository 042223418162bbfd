// RegisterHotKey on a message-only window: registration, a combination another holder has, and the
// WM_HOTKEY messages that Pump delivers.
#include "platform/win32/Win32HotkeyRegistrar.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace brivak::platform {
namespace {

// The interface's flags are Windows' own.
static_assert(hotkey::kAlt == MOD_ALT && hotkey::kControl == MOD_CONTROL && hotkey::kShift == MOD_SHIFT &&
              hotkey::kWin == MOD_WIN);
constexpr std::uint32_t kCtrlAlt = hotkey::kControl | hotkey::kAlt;

TEST(Win32HotkeyRegistrar, RegistersOnceAndDeliversPressesByPump) {
  auto registrar = Win32HotkeyRegistrar::Open();
  ASSERT_TRUE(registrar);
  std::vector<int> pressed;
  registrar->SetCallback([&](int id) { pressed.push_back(id); });
  ASSERT_TRUE(registrar->Register(0, 'S', kCtrlAlt));
  ASSERT_TRUE(registrar->Register(1, VK_ESCAPE, hotkey::kAlt));
  EXPECT_TRUE(registrar->IsRegistered(0));
  EXPECT_FALSE(registrar->Register(2, 0, kCtrlAlt)) << "no key";
  EXPECT_FALSE(registrar->IsRegistered(2));

  // A second holder of the same combination is refused until the first lets it go.
  auto other = Win32HotkeyRegistrar::Open();
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->Register(0, 'S', kCtrlAlt));
  registrar->Unregister(0);
  EXPECT_FALSE(registrar->IsRegistered(0));
  EXPECT_TRUE(other->Register(0, 'S', kCtrlAlt));
  other.reset();  // unregisters
  ASSERT_TRUE(registrar->Register(0, 'S', kCtrlAlt));

  // The system posts WM_HOTKEY with the id to the registrar's window.
  HWND window = ::FindWindowExW(HWND_MESSAGE, nullptr, L"BrivakHotkeys", nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(::PostMessageW(window, WM_HOTKEY, 1, 0));
  ASSERT_TRUE(::PostMessageW(window, WM_HOTKEY, 0, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'S')));
  ASSERT_TRUE(::PostMessageW(window, WM_HOTKEY, 7, 0));  // an id not registered: not delivered
  EXPECT_EQ(registrar->Pump(), 2);
  EXPECT_EQ(pressed, (std::vector<int>{1, 0}));
  EXPECT_EQ(registrar->Pump(), 0);
}

}  // namespace
}  // namespace brivak::platform
