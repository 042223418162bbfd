// The desktop settings a lock changes, on Windows: DWORD values under HKEY_CURRENT_USER, with an
// absent value read as "" and restored as absent. Runs in the test's own Wine prefix (its registry).
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>

#include "platform/win32/Win32DesktopSettings.h"
#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

class Win32DesktopSettingsTest : public ::testing::Test {
 protected:
  ~Win32DesktopSettingsTest() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, win32::Widen(path).c_str()); }
  const std::string path = "Software\\BrivakTest\\Policies" + std::to_string(std::random_device{}());
  const DesktopSetting setting{std::string(kUserRegistrySchema) + path, "DisableTaskMgr"};
  Win32DesktopSettings settings;
};

TEST_F(Win32DesktopSettingsTest, AnAbsentValueReadsEmptyAndIsRemovedAgainByWritingEmpty) {
  EXPECT_EQ(settings.Read(setting), "") << "neither the key nor the value exists yet";
  ASSERT_TRUE(settings.Write(setting, "1"));  // the key is created
  EXPECT_EQ(settings.Read(setting), "1");
  ASSERT_TRUE(settings.Write(setting, "4294967295"));
  EXPECT_EQ(settings.Read(setting), "4294967295");
  DWORD type = 0;
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, win32::Widen(path).c_str(), L"DisableTaskMgr", RRF_RT_ANY,
                           &type, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  ASSERT_TRUE(settings.Write(setting, ""));
  EXPECT_EQ(settings.Read(setting), "");
  EXPECT_TRUE(settings.Write(setting, "")) << "removing what is absent is no failure";
}

TEST_F(Win32DesktopSettingsTest, WhatIsNotARegistryDwordIsLeftAlone) {
  EXPECT_EQ(settings.Read({"org.gnome.desktop.notifications", "show-banners"}), std::nullopt);
  EXPECT_FALSE(settings.Write({"org.gnome.desktop.notifications", "show-banners"}, "false"));
  EXPECT_FALSE(settings.Write(setting, "yes"));
  EXPECT_FALSE(settings.Write(setting, "-1"));
  EXPECT_EQ(settings.Read(setting), "") << "a refused value writes nothing";
  // A value of another type is not ours to read as a number, nor to record and restore.
  const wchar_t text[] = L"1";
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, win32::Widen(path).c_str(), L"DisableTaskMgr", REG_SZ, text,
                              sizeof text),
            ERROR_SUCCESS);
  EXPECT_EQ(settings.Read(setting), std::nullopt);
}

}  // namespace
}  // namespace brivak::platform
