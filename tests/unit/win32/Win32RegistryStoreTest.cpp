// The registry store on HKEY_CURRENT_USER, in a key of its own per test (removed afterwards).
#include "platform/win32/Win32RegistryStore.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

// Each test gets its own key below HKEY_CURRENT_USER, and the destructor deletes that whole tree
// with RegDeleteTreeW, subkeys included, even when a test fails.
class Win32RegistryStoreTest : public ::testing::Test {
 protected:
  ~Win32RegistryStoreTest() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, win32::Widen(root_).c_str()); }
  // A random number is appended, so separate runs, or keys left behind by a run, are unlikely to
  // share a key.
  const std::string root_ = "Software\\BrivakTest" + std::to_string(std::random_device{}());
};

TEST_F(Win32RegistryStoreTest, WritesStringValuesAndReadsThemBack) {
  Win32RegistryStore store({root_});
  // The key does not exist yet, so the snapshot must have no sections at all.
  EXPECT_TRUE(store.Snapshot().Sections().empty()) << "nothing before the first write";
  const std::string general = root_ + "\\General";
  store.Modify([&](IniDocument& doc) {
    doc.Write(general, "LayoutFile", "simple.ini");
    doc.Write(general, "hkHotKeyIndex", "18");
    // The section path goes two keys below the root, and the UTF-8 bytes must come back unchanged
    // after the registry stores them as wide characters.
    doc.Write(root_ + "\\Security\\Users", "name", "Mia \xC3\xA4");  // a key two levels down, UTF-8
  });
  // A second store (as the other program would have) sees the values as the system stored them.
  const IniDocument seen = Win32RegistryStore({root_}).Snapshot();
  EXPECT_EQ(seen.Read(general, "LayoutFile"), "simple.ini");
  EXPECT_EQ(seen.Read(general, "hkHotKeyIndex"), "18");
  EXPECT_EQ(seen.Read(root_ + "\\Security\\Users", "name"), "Mia \xC3\xA4");

  // The value is read directly with RegGetValueW, and RRF_RT_REG_SZ accepts only REG_SZ, so
  // success shows the store wrote a plain string. The size is given in bytes: 64 wide characters
  // are 128 bytes.
  wchar_t data[64] = {};
  DWORD size = sizeof data;
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, win32::Widen(general).c_str(), L"LayoutFile", RRF_RT_REG_SZ,
                           nullptr, data, &size),
            ERROR_SUCCESS)
      << "a REG_SZ value under HKEY_CURRENT_USER";
  EXPECT_EQ(std::wstring(data), L"simple.ini");

  // One Modify both erases a key and rewrites another, and both must reach the registry.
  store.Modify([&](IniDocument& doc) {
    doc.EraseKey(general, "LayoutFile");
    doc.Write(general, "hkHotKeyIndex", "19");
  });
  const IniDocument after = store.Snapshot();
  EXPECT_FALSE(after.Read(general, "LayoutFile")) << "an erased key is removed from the registry";
  EXPECT_EQ(after.Read(general, "hkHotKeyIndex"), "19");
}

// The DWORD is written with the Win32 API, bypassing the store; the store must report 1234 as the
// text "1234".
TEST_F(Win32RegistryStoreTest, DwordValuesReadAsDecimalText) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, win32::Widen(root_ + "\\General").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD value = 1234;
  ::RegSetValueExW(key, L"number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  ::RegCloseKey(key);
  EXPECT_EQ(Win32RegistryStore({root_}).Snapshot().Read(root_ + "\\General", "number"), "1234");
}

TEST_F(Win32RegistryStoreTest, AChangeThatThrowsWritesNothing) {
  Win32RegistryStore store({root_});
  store.Modify([&](IniDocument& doc) { doc.Write(root_ + "\\General", "k", "v"); });
  // The exception must come out of Modify, and the "changed" value written inside the callback
  // must not be stored, so "v" remains.
  EXPECT_THROW(store.Modify([&](IniDocument& doc) {
    doc.Write(root_ + "\\General", "k", "changed");
    throw std::logic_error("stop");
  }),
               std::logic_error);
  EXPECT_EQ(store.Snapshot().Read(root_ + "\\General", "k"), "v");
}

// Each Modify reads n, adds one and writes it back. Forty rounds in each of two stores must end at
// 80, which holds only if no round interleaves with a round of the other store.
TEST_F(Win32RegistryStoreTest, ConcurrentReadModifyWritesLoseNoUpdate) {
  // Two stores, as two programs would hold them, each counting up on its own thread.
  Win32RegistryStore first({root_});
  Win32RegistryStore second({root_});
  const std::string section = root_ + "\\General";
  constexpr int kEach = 40;
  const auto count = [&](Win32RegistryStore& store) {
    for (int i = 0; i < kEach; ++i) {
      store.Modify([&](IniDocument& doc) {
        // ReadInteger's default of 0 covers the first round, before n exists.
        doc.Write(section, "n", std::to_string(doc.ReadInteger(section, "n", 0) + 1));
      });
    }
  };
  std::thread a([&] { count(first); });
  std::thread b([&] { count(second); });
  a.join();
  b.join();
  EXPECT_EQ(first.Snapshot().ReadInteger(section, "n", 0), 2 * kEach);
}

}  // namespace
}  // namespace brivak::platform
