// Paths, clock, processes and system facts on Windows.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: shellapi.h uses its types.
#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Paths.h"
#include "platform/win32/Win32Processes.h"
#include "platform/win32/Win32SystemInfo.h"
#include "platform/win32/WinText.h"
#include "support/TempDir.h"

namespace brivak::platform {
namespace {

// The data root must look like "C:/…": a drive letter, a colon, forward slashes only, no trailing
// slash, and an existing folder.
TEST(Win32Paths, KnownFoldersWithSlashesAndTheDataFolderOfTheProgram) {
  Win32Paths paths;
  const std::string root = paths.DataRoot();
  ASSERT_GE(root.size(), 3u);
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(root[0])) && root[1] == ':' && root[2] == '/') << root;
  EXPECT_EQ(root.find('\\'), std::string::npos) << root;
  EXPECT_NE(root.back(), '/');
  EXPECT_TRUE(std::filesystem::is_directory(root)) << root;
  // The program's data folder, as the tray controller builds it, in the system's own form.
  const std::string appData = win32::NativePath(root + "/Brivak 3.0/");
  // NativePath turns the slashes into backslashes and keeps the trailing one, so the path ends
  // with a backslash.
  EXPECT_TRUE(appData.ends_with("\\AppData\\Roaming\\Brivak 3.0\\")) << appData;

  EXPECT_EQ(std::filesystem::path(paths.ExecutablePath()).filename(), "unit_win32.exe");
  // ExecutableDir ends with '/', so appending the file name gives exactly ExecutablePath.
  EXPECT_EQ(paths.ExecutableDir().back(), '/');
  EXPECT_EQ(paths.ExecutableDir() + "unit_win32.exe", paths.ExecutablePath());
  EXPECT_TRUE(std::filesystem::is_directory(paths.SystemDir())) << paths.SystemDir();
  EXPECT_TRUE(std::filesystem::is_directory(paths.ConfigRoot())) << paths.ConfigRoot();
  // Windows has no runtime folder; the answer is an empty string.
  EXPECT_EQ(paths.RuntimeDir(), "");
}

TEST(Win32Clock, LocalTimeAndATickCountThatNeverGoesBack) {
  Win32Clock clock;
  const LocalTime now = clock.Local();
  EXPECT_GE(now.year, 2024);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  // Weekdays run from 0 to 6.
  EXPECT_LE(now.weekday, 6);
  const std::int64_t a = clock.MonotonicMs();
  const std::int64_t b = clock.MonotonicMs();
  // Two reads in a row need only not decrease; equal values pass.
  EXPECT_GE(b, a);
}

// What the started program's runtime makes of the command line (CommandLineToArgvW follows the
// same rules).
std::vector<std::string> SplitAsTheRuntimeDoes(const std::string& line) {
  int count = 0;
  // CommandLineToArgvW allocates the array; LocalFree releases it once each argument has been
  // converted.
  wchar_t** args = ::CommandLineToArgvW(win32::Widen(line).c_str(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(win32::Narrow(args[i]));
  ::LocalFree(args);
  return out;
}

TEST(Win32Processes, QuotedCommandLinesSplitBackIntoTheArguments) {
  // The cases hold an empty argument, embedded quotes, a trailing backslash, backslashes before a
  // quote and a tab. Each must split back to the same list.
  const std::vector<std::vector<std::string>> cases = {
      {"C:/Program Files/Brivak/plugin.exe", "plain", "two words", ""},
      {"prog.exe", "say \"hi\"", "trailing\\", "C:\\dir with space\\", "a\\\\\"b", "tab\there"},
      {"prog.exe", "\\\\server\\share", "-goto", "http://127.0.0.1:8777/?a=1&b=2"},
  };
  for (const std::vector<std::string>& argv : cases) {
    EXPECT_EQ(SplitAsTheRuntimeDoes(QuoteCommandLine(argv)), argv) << QuoteCommandLine(argv);
  }
  // Only arguments that need quotes get them: "b c" has a space, while "a" stays bare.
  EXPECT_EQ(QuoteCommandLine({"prog.exe", "a", "b c"}), "prog.exe a \"b c\"");
}

TEST(Win32Processes, StartsAProgramInTheFolderGiven) {
  test::TempDir dir;
  Win32Processes processes;
  // Both an empty argument list and a program that does not exist give false.
  EXPECT_FALSE(processes.Start({}, ""));
  EXPECT_FALSE(processes.Start({dir.File("no-such-program.exe")}, ""));
  // cmd writes its current folder into a file there: the folder and the arguments arrived.
  ASSERT_TRUE(processes.Start({"cmd.exe", "/c", "cd > started.txt"}, dir.Path()));
  const std::string file = dir.File("started.txt");
  // Wait on the folder's change notifications until the line is there, for at most 20 s.
  HANDLE changes = ::FindFirstChangeNotificationW(
      win32::Widen(dir.Path()).c_str(), FALSE,
      FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
  // Each wait lasts at most 1 s, so the file is read again even if a change is missed.
  // FindNextChangeNotification rearms the handle.
  ASSERT_NE(changes, INVALID_HANDLE_VALUE);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string content;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(file);
    std::getline(in, content);
    if (!content.empty()) break;
    ::WaitForSingleObject(changes, 1000);
    ::FindNextChangeNotification(changes);
  }
  ::FindCloseChangeNotification(changes);
  ASSERT_FALSE(content.empty()) << "the program did not run";
  while (!content.empty() && (content.back() == '\r' || content.back() == ' ')) content.pop_back();
  // equivalent compares the folders themselves, so differences in case or slashes do not matter.
  EXPECT_TRUE(std::filesystem::equivalent(content, dir.Path())) << content;
}

TEST(Win32SystemInfo, FactsAboutThisComputerAndUser) {
  Win32SystemInfo info;
  EXPECT_FALSE(info.HostName().empty());
  EXPECT_FALSE(info.UserName().empty());
  const std::string workGroup = info.WorkGroup();
  EXPECT_FALSE(workGroup.empty()) << "a work group, or \"(n/a)\"";
  EXPECT_TRUE(std::regex_match(info.LocalIPv4(), std::regex(R"(\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})")))
      << info.LocalIPv4();
  const std::string mac = info.FirstAdapterMac();
  // The MAC is either absent or exactly 12 upper-case hex digits, with no separators.
  EXPECT_TRUE(mac.empty() || std::regex_match(mac, std::regex("[0-9A-F]{12}"))) << mac;
  EXPECT_EQ(info.IsAdmin(), info.IsUserAdmin()) << "the cached answer is the token's";
  // Calling twice checks that the answer stays stable.
  EXPECT_EQ(info.IsAdmin(), info.IsAdmin());
  const MemoryFigures memory = info.Memory();
  EXPECT_GT(memory.totalPhysical, 0u);
  EXPECT_LE(memory.freePhysical, memory.totalPhysical);
  EXPECT_FALSE(info.OsName().empty());
  // The first sample is discarded. Even the second may give nothing, and the range is checked only
  // when it gives a value.
  info.SampleCpuLoad();
  const std::optional<double> load = info.SampleCpuLoad();
  if (load) {
    EXPECT_GE(*load, 0.0);
    EXPECT_LE(*load, 100.0);
  }
}

}  // namespace
}  // namespace brivak::platform
