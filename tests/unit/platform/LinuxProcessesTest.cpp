#include "platform/linux/LinuxProcesses.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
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

// Waits for the child to finish writing `count` lines.
std::string WaitForLines(const std::string& path, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::string text = test::ReadAll(path);
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count) return text;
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

TEST(LinuxProcesses, TheProgramInheritsNoDescriptorBeyondTheStandardOnes) {
  brivak::test::TempDir dir;
  // A descriptor without close-on-exec, as a listening socket may be.
  const int fd = ::open((dir / "held").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 3);
  LinuxProcesses processes;
  ASSERT_TRUE(processes.Start(
      {"/bin/sh", "-c", "if [ -e /proc/self/fd/$1 ]; then echo open; else echo closed; fi > fd.txt", "sh",
       std::to_string(fd)},
      dir.Path()));
  EXPECT_EQ(WaitForLine(dir / "fd.txt"), "closed\n");
  ::close(fd);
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

TEST(LinuxProcesses, ASpawnedProgramsExitStatusIsKnownOnceItHasEnded) {
  LinuxProcesses processes;
  struct Case {
    const char* script;
    int status;
  };
  for (const Case& c : {Case{"exit 3", 3}, Case{"exit 0", 0}, Case{"kill -9 $$", 128 + SIGKILL}}) {
    const auto child = processes.Spawn({"/bin/sh", "-c", c.script}, "", {});
    ASSERT_NE(child, 0);
    EXPECT_TRUE(WaitFor([&] { return !processes.Running(child); })) << c.script;
    EXPECT_EQ(processes.ExitStatus(child), c.status) << c.script;
  }
  const auto waiting = processes.Spawn({"/bin/sh", "-c", "sleep 600"}, "", {});
  EXPECT_EQ(processes.ExitStatus(waiting), std::nullopt) << "still running";
  processes.End(waiting);
  EXPECT_TRUE(WaitFor([&] { return processes.ExitStatus(waiting).has_value(); }));
  EXPECT_EQ(processes.ExitStatus(waiting), 128 + SIGKILL);
  EXPECT_EQ(processes.ExitStatus(999999999), std::nullopt) << "never spawned";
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

// This program blocks its termination signals (a thread waits for them) and ignores SIGPIPE; the
// programs it starts must not inherit that, or they could not be asked to end.
TEST(LinuxProcesses, StartedProgramsHaveNoSignalBlockedOrIgnored) {
  brivak::test::TempDir dir;
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGHUP);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old), 0);
  struct sigaction ignore = {};
  struct sigaction oldPipe = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &oldPipe);
  LinuxProcesses processes;
  const std::string script = "grep -E '^Sig(Blk|Ign)' /proc/self/status > ";
  const bool started = processes.Start({"/bin/sh", "-c", script + "start.txt"}, dir.Path());
  const auto child = processes.Spawn({"/bin/sh", "-c", script + "spawn.txt"}, dir.Path(), {});
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGPIPE, &oldPipe, nullptr);
  ASSERT_TRUE(started);
  ASSERT_NE(child, 0);
  for (const char* name : {"start.txt", "spawn.txt"}) {
    std::istringstream lines(WaitForLines(dir / name, 2));
    std::string blk, ign, blkMask, ignMask;
    lines >> blk >> blkMask >> ign >> ignMask;
    ASSERT_EQ(blk + ign, "SigBlk:SigIgn:") << name;
    EXPECT_EQ(std::stoull(blkMask, nullptr, 16), 0u) << name;
    for (int sig : {SIGTERM, SIGHUP, SIGPIPE}) {
      EXPECT_EQ(std::stoull(ignMask, nullptr, 16) & (1ull << (sig - 1)), 0u) << name << " signal " << sig;
    }
  }
}

// The remote-desktop client is looked for as Start would find it: an executable file in one of
// PATH's folders; a plain file, a folder or a missing name is not installed.
TEST(LinuxProcesses, IsInstalledFindsOnlyExecutableFilesInPathsFolders) {
  brivak::test::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "other");
  fs::create_directories(dir / "bin/folderclient");
  std::ofstream(dir / "bin/xfreerdp") << "#!/bin/sh\n";
  std::ofstream(dir / "other/remmina") << "#!/bin/sh\n";
  std::ofstream(dir / "bin/notes") << "text\n";
  ::chmod((dir / "bin/xfreerdp").c_str(), 0755);
  ::chmod((dir / "other/remmina").c_str(), 0755);
  ::chmod((dir / "bin/notes").c_str(), 0644);
  ::chmod((dir / "bin/folderclient").c_str(), 0755);

  const char* before = std::getenv("PATH");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("PATH", (dir / "bin" + "::" + dir / "other").c_str(), 1);
  LinuxProcesses processes;
  const struct {
    const char* program;
    bool installed;
  } cases[] = {{"xfreerdp", true},      {"remmina", true},  {"notes", false},
               {"folderclient", false}, {"missing", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(processes.IsInstalled(c.program), c.installed) << c.program;
  ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace brivak::platform
