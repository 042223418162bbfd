// RegisterHotKey on a message-only window: registration, a combination another holder has, and the
// WM_HOTKEY messages that Pump delivers.
#include "platform/win32/Win32HotkeyRegistrar.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace brivak::platform {
namespace {

constexpr std::uint32_t kShift = 1, kControl = 4, kAlt = 8, kWin = 64;  // the interface's masks

TEST(Win32HotkeyRegistrar, TranslatesKeysAndModifiers) {
  EXPECT_EQ(Win32HotkeyRegistrar::VirtualKey('s'), 83u) << "Ctrl+Alt+S registers virtual key 83";
  EXPECT_EQ(Win32HotkeyRegistrar::VirtualKey('A'), 65u);
  EXPECT_EQ(Win32HotkeyRegistrar::VirtualKey('7'), 55u);
  EXPECT_EQ(Win32HotkeyRegistrar::VirtualKey(0xFF1B), static_cast<unsigned>(VK_ESCAPE));
  EXPECT_EQ(Win32HotkeyRegistrar::VirtualKey(0xFFBE), static_cast<unsigned>(VK_F1));
  EXPECT_EQ(Win32HotkeyRegistrar::VirtualKey(0xFFD5), static_cast<unsigned>(VK_F24));
  EXPECT_FALSE(Win32HotkeyRegistrar::VirtualKey(0));
  EXPECT_FALSE(Win32HotkeyRegistrar::VirtualKey(0x0E40));  // a keysym with no key here
  EXPECT_EQ(Win32HotkeyRegistrar::ModFlags(kControl | kAlt), static_cast<unsigned>(MOD_CONTROL | MOD_ALT));
  EXPECT_EQ(Win32HotkeyRegistrar::ModFlags(kShift | kWin), static_cast<unsigned>(MOD_SHIFT | MOD_WIN));
  EXPECT_EQ(Win32HotkeyRegistrar::ModFlags(0), 0u);
}

TEST(Win32HotkeyRegistrar, RegistersOnceAndDeliversPressesByPump) {
  auto registrar = Win32HotkeyRegistrar::Open();
  ASSERT_TRUE(registrar);
  std::vector<int> pressed;
  registrar->SetCallback([&](int id) { pressed.push_back(id); });
  ASSERT_TRUE(registrar->Register(0, 's', kControl | kAlt));
  ASSERT_TRUE(registrar->Register(1, 0xFF1B, kAlt));
  EXPECT_TRUE(registrar->IsRegistered(0));
  EXPECT_FALSE(registrar->Register(2, 0x0E40, kControl)) << "no key";
  EXPECT_FALSE(registrar->IsRegistered(2));

  // A second holder of the same combination is refused until the first lets it go.
  auto other = Win32HotkeyRegistrar::Open();
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->Register(0, 's', kControl | kAlt));
  registrar->Unregister(0);
  EXPECT_FALSE(registrar->IsRegistered(0));
  EXPECT_TRUE(other->Register(0, 's', kControl | kAlt));
  other.reset();  // unregisters
  ASSERT_TRUE(registrar->Register(0, 's', kControl | kAlt));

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
