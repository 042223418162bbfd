#include "platform/linux/LinuxProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "support/Files.h"
#include "support/TempDir.h"

namespace brivak::platform {
namespace {

// Waits for the child to finish writing a line-terminated file.
std::string WaitForLine(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = test::ReadAll(path);
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::yield();
  }
  return {};
}

TEST(LinuxProcesses, StartsWithArgumentsInTheWorkingFolderWithoutAShell) {
  brivak::test::TempDir dir;
  LinuxProcesses processes;
  // The argument holds shell syntax: it must arrive as one plain argument, not be interpreted.
  const std::string odd = "a b; touch " + (dir / "injected");
  ASSERT_TRUE(processes.Start({"/bin/sh", "-c", "printf '%s' \"$1\" > out.txt && pwd > where.txt", "sh", odd},
                              dir.Path()));
  EXPECT_EQ(WaitForLine(dir / "where.txt"), dir.Path() + "\n");
  EXPECT_EQ(test::ReadAll(dir / "out.txt"), odd);
  EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
}

TEST(LinuxProcesses, ReportsAProgramThatCannotStart) {
  LinuxProcesses processes;
  EXPECT_FALSE(processes.Start({"/nonexistent/brivak-no-such-program"}, ""));
  EXPECT_FALSE(processes.Start({}, ""));
}

bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(LinuxProcesses, SpawnedProgramsGetTheAddedEnvironmentAndAreWatched) {
  brivak::test::TempDir dir;
  LinuxProcesses processes;
  const auto child =
      processes.Spawn({"/bin/sh", "-c", "printf '%s|%s\\n' \"$BRIVAK_TEST_X\" \"$HOME\" > env.txt"},
                      dir.Path(), {"BRIVAK_TEST_X=7 8", "HOME=/elsewhere"});
  ASSERT_NE(child, 0);
  EXPECT_EQ(WaitForLine(dir / "env.txt"), "7 8|/elsewhere\n");
  EXPECT_TRUE(WaitFor([&] { return !processes.Running(child); }));
  processes.End(child);  // ended already: nothing happens
  EXPECT_EQ(processes.Spawn({"/nonexistent/brivak-no-such-program"}, "", {}), 0);
}

TEST(LinuxProcesses, EndStopsASpawnedProgramAndItsChildren) {
  brivak::test::TempDir dir;
  LinuxProcesses processes;
  // The program starts a child of its own and both wait; the child writes its id first.
  const auto child =
      processes.Spawn({"/bin/sh", "-c", "sleep 600 & echo $! > grandchild.txt; wait"}, dir.Path(), {});
  ASSERT_NE(child, 0);
  const std::string line = WaitForLine(dir / "grandchild.txt");
  ASSERT_FALSE(line.empty());
  const std::string proc = "/proc/" + line.substr(0, line.size() - 1);
  EXPECT_TRUE(processes.Running(child));
  processes.End(child);
  EXPECT_TRUE(WaitFor([&] { return !processes.Running(child); }));
  // The child's child was in the same group: it is gone too (its entry may linger as a zombie
  // until init reaps it, so its state is read).
  EXPECT_TRUE(WaitFor([&] {
    const std::string stat = test::ReadAll(proc + "/stat");
    return stat.empty() || stat.find(") Z") != std::string::npos;
  }));
}

}  // namespace
}  // namespace brivak::platform
