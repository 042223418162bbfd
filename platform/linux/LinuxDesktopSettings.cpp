/*
 * Starts a helper command with its standard output on a pipe, and maps desktop settings onto such
 * commands. RunForOutput reads until end of output, the deadline or the size cap, then hands the
 * same deadline to Reap, so reading and waiting together stay within waitMs. Read and Write pick
 * the command line from the setting's schema.
 */
#include "platform/linux/LinuxDesktopSettings.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/linux/UniqueFd.h"

extern char** environ;

namespace brivak::platform {

namespace {

// Waits for the child; kills it when it has not ended by `deadline`.
bool Reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // Only a normal exit with status 0 is success; a child ended by a signal or exiting non-zero
    // gives false.
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // The blocking wait after SIGKILL collects the child so it is not left as a zombie.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    // The output is closed already; the exit follows within moments.
    poll(nullptr, 0, 2);
  }
}

}  // namespace

std::optional<std::string> RunForOutput(const std::vector<std::string>& argv, int waitMs) {
  if (argv.empty()) return std::nullopt;
  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the copy made onto its stdout survives
  // exec.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  UniqueFd readEnd(fds[0]);
  UniqueFd writeEnd(fds[1]);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args.front(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end before reading, so end of output arrives once the child closes
  // stdout, instead of read waiting out the deadline.
  writeEnd.Reset();
  if (rc != 0) return std::nullopt;

  // With waitMs 2000 and 1500 ms spent reading, Reap gets the remaining 500 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::string output;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{readEnd.Get(), POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(readEnd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of output
    output.append(buffer, static_cast<std::size_t>(n));
    if (output.size() > 65536) break;  // a setting is never that long
  }
  readEnd.Reset();
  if (!Reap(pid, deadline)) return std::nullopt;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

std::optional<std::string> LinuxDesktopSettings::Read(const DesktopSetting& setting) {
  if (setting.schema.starts_with(kUserRegistrySchema)) return std::nullopt;  // Windows' registry
  if (setting.schema == kDunstSchema) {
    if (setting.key != "paused") return std::nullopt;
    auto out = RunForOutput({"dunstctl", "is-paused"}, kCommandWaitMs);
    // Only the two literal answers pass; any other output counts as no value.
    if (!out || (*out != "true" && *out != "false")) return std::nullopt;
    return out;
  }
  return RunForOutput({"gsettings", "get", setting.schema, setting.key}, kCommandWaitMs);
}

bool LinuxDesktopSettings::Write(const DesktopSetting& setting, const std::string& value) {
  if (setting.schema == kDunstSchema) {
    if (setting.key != "paused") return false;
    return RunForOutput({"dunstctl", "set-paused", value}, kCommandWaitMs).has_value();
  }
  return RunForOutput({"gsettings", "set", setting.schema, setting.key, value}, kCommandWaitMs).has_value();
}

}  // namespace brivak::platform
