// The start-up registration's Win32 services: values written through the registry API as the system
// reads them back, and the scheduled task through the Task Scheduler's COM interface. Registry tests
// use a key of their own below HKEY_CURRENT_USER; the task test one task name of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>

#include "platform/win32/Win32SystemRegistry.h"
#include "platform/win32/Win32TaskScheduler.h"
#include "platform/win32/WinText.h"
#include "proj/core/settings/WindowsStartupEntries.h"

namespace brivak::platform {
namespace {

class Win32SystemRegistryTest : public ::testing::Test {
 protected:
  ~Win32SystemRegistryTest() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, win32::Widen(root_).c_str()); }
  // The raw value as the system has it: its type and bytes.
  static bool Read(const std::string& key, const wchar_t* name, DWORD& type, std::wstring& text,
                   DWORD& number) {
    BYTE data[512] = {};
    DWORD size = sizeof data;
    if (::RegGetValueW(HKEY_CURRENT_USER, win32::Widen(key).c_str(), name, RRF_RT_ANY, &type, data, &size) !=
        ERROR_SUCCESS) {
      return false;
    }
    if (type == REG_SZ) text = reinterpret_cast<const wchar_t*>(data);
    if (type == REG_DWORD) number = *reinterpret_cast<const DWORD*>(data);
    return true;
  }
  const std::string root_ = "Software\\BrivakStartupTest" + std::to_string(std::random_device{}());
};

TEST_F(Win32SystemRegistryTest, StringAndDwordValuesAreWrittenInTheirTypesAndRemoved) {
  Win32SystemRegistry registry;
  const std::string run = root_ + "\\Run";
  registry.SetString(RegistryRoot::kCurrentUser, run, "Brivak",
                     "C:\\Program Files\\Br\xC3\xAEvak\\brivak3.exe -runkey");
  registry.SetDword(RegistryRoot::kCurrentUser, root_ + "\\FEATURE_BROWSER_EMULATION", "brivak3.exe", 11001);

  DWORD type = 0, number = 0;
  std::wstring text;
  ASSERT_TRUE(Read(run, L"Brivak", type, text, number));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(text, L"C:\\Program Files\\Br\u00EEvak\\brivak3.exe -runkey");
  ASSERT_TRUE(Read(root_ + "\\FEATURE_BROWSER_EMULATION", L"brivak3.exe", type, text, number));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(number, 11001u);

  registry.DeleteValue(RegistryRoot::kCurrentUser, run, "Brivak");
  EXPECT_FALSE(Read(run, L"Brivak", type, text, number));
  // Missing values and keys are no error.
  EXPECT_NO_THROW(registry.DeleteValue(RegistryRoot::kCurrentUser, run, "Brivak"));
  EXPECT_NO_THROW(registry.DeleteValue(RegistryRoot::kCurrentUser, root_ + "\\Nowhere", "Brivak"));
}

TEST_F(Win32SystemRegistryTest, AValueThatCannotBeWrittenIsAnErrorNamingTheKey) {
  Win32SystemRegistry registry;
  // A key name may not hold a value's worth of text beyond the system's limit of 255 characters.
  const std::string tooLong = root_ + "\\" + std::string(300, 'k');
  try {
    registry.SetString(RegistryRoot::kCurrentUser, tooLong, "Brivak", "x");
    FAIL() << "the write succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("HKEY_CURRENT_USER\\" + root_), std::string::npos) << e.what();
  }
}

// Windows runs the Task Scheduler service from its start; a fresh Wine prefix starts it on demand,
// once the service manager has started the prefix's own services (until then its database is
// locked and a start request is refused or times out).
bool TaskSchedulerServiceRuns() {
  SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return false;
  SC_HANDLE service = ::OpenServiceW(manager, L"Schedule", SERVICE_START | SERVICE_QUERY_STATUS);
  bool running = false;
  if (service != nullptr) {
    const ULONGLONG deadline = ::GetTickCount64() + 60000;
    SERVICE_STATUS status{};
    while (::QueryServiceStatus(service, &status) && ::GetTickCount64() < deadline) {
      if (status.dwCurrentState == SERVICE_RUNNING) break;
      if (status.dwCurrentState == SERVICE_STOPPED)
        ::StartServiceW(service, 0, nullptr);  // refused while locked
      ::Sleep(200);  // the service manager has no event for this: poll its state up to the deadline
    }
    running = status.dwCurrentState == SERVICE_RUNNING;
    ::CloseServiceHandle(service);
  }
  ::CloseServiceHandle(manager);
  return running;
}

TEST(Win32TaskSchedulerTest, RegistersTheStartupTaskAndRemovesIt) {
  ASSERT_TRUE(TaskSchedulerServiceRuns())
      << "the Task Scheduler service did not start (in a fresh Wine prefix: only after \"wineserver -w\")";
  Win32TaskScheduler tasks;
  const std::string name = "Brivak test task " + std::to_string(std::random_device{}());
  const std::string account = Win32TaskScheduler::CurrentAccount();
  EXPECT_NE(account.find('\\'), std::string::npos) << account;
  char exe[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
  ASSERT_EQ(tasks.Register(name, core::StartupTaskXml(account, exe)), "");

  // The scheduler keeps the definition: the task folder of the system holds it under its name.
  char system[MAX_PATH] = {};
  ::GetSystemDirectoryA(system, MAX_PATH);
  const std::string file = std::string(system) + "\\Tasks\\" + name;
  EXPECT_NE(::GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;

  EXPECT_EQ(tasks.Register(name, core::StartupTaskXml(account, exe)), "") << "registering again replaces it";
  EXPECT_EQ(tasks.Remove(name), "");
  EXPECT_EQ(::GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
  EXPECT_EQ(tasks.Remove(name), "") << "a missing task is no error";
}

}  // namespace
}  // namespace brivak::platform
