#include "platform/linux/LinuxProcesses.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace brivak::platform {

struct LinuxProcesses::State {
  std::mutex mutex;
  std::set<pid_t> running;        // spawned children that have not been reaped
  std::map<pid_t, int> statuses;  // how the last kEndedKept spawned children ended
  std::deque<pid_t> ended;        // their order, oldest first
};

namespace {
constexpr std::size_t kEndedKept = 64;
}  // namespace

namespace {

// The name part of a "NAME=value" entry, with its "=".
std::string NameOf(const std::string& entry) {
  const auto eq = entry.find('=');
  return eq == std::string::npos ? entry + "=" : entry.substr(0, eq + 1);
}

// This program's environment with `extra` added; an extra entry replaces one of the same name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const auto& x : extra) replaced = replaced || NameOf(x) == NameOf(entry);
    if (!replaced) merged.push_back(entry);
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const auto& t : texts) out.push_back(const_cast<char*>(t.c_str()));
  out.push_back(nullptr);
  return out;
}

// Spawns and returns the child's id, or 0.
pid_t SpawnChild(const std::vector<std::string>& argv, const std::string& workingDir, char* const* envp,
                 bool ownGroup) {
  if (argv.empty() || argv.front().empty()) return 0;
  std::vector<char*> args = Pointers(argv);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Nothing of ours beyond stdout and stderr: a listening socket inherited by a program that
  // outlives brivak3 (the update script, and the brivak3 it starts) would keep the ports taken.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The child starts with no signal blocked and the signals this program blocks or ignores (its
  // termination watch, SIGPIPE) at their defaults, so that it can be asked to end.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (ownGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args.front(), &actions, &attr, args.data(), envp);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

void Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

LinuxProcesses::LinuxProcesses() : state_(std::make_shared<State>()) {}
LinuxProcesses::~LinuxProcesses() = default;

bool LinuxProcesses::Start(const std::vector<std::string>& argv, const std::string& workingDir) {
  const pid_t pid = SpawnChild(argv, workingDir, environ, false);
  if (pid == 0) return false;
  std::thread([pid] { Reap(pid); }).detach();
  return true;
}

Processes::ChildId LinuxProcesses::Spawn(const std::vector<std::string>& argv, const std::string& workingDir,
                                         const std::vector<std::string>& environment) {
  const std::vector<std::string> env = MergedEnvironment(environment);
  std::vector<char*> envp = Pointers(env);
  std::lock_guard lock(state_->mutex);  // the waiting thread must find the child listed
  const pid_t pid = SpawnChild(argv, workingDir, envp.data(), true);
  if (pid == 0) return 0;
  state_->running.insert(pid);
  // An earlier child's, whose process id this one took over.
  state_->statuses.erase(pid);
  std::erase(state_->ended, pid);
  std::thread([pid, state = state_] {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard guard(state->mutex);
    state->running.erase(pid);
    state->statuses[pid] = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    state->ended.push_back(pid);
    while (state->ended.size() > kEndedKept) {
      state->statuses.erase(state->ended.front());
      state->ended.pop_front();
    }
    Reap(pid);
  }).detach();
  return pid;
}

bool LinuxProcesses::Running(ChildId child) const {
  std::lock_guard lock(state_->mutex);
  return state_->running.count(static_cast<pid_t>(child)) > 0;
}

std::optional<int> LinuxProcesses::ExitStatus(ChildId child) const {
  std::lock_guard lock(state_->mutex);
  const auto pid = static_cast<pid_t>(child);
  if (state_->running.count(pid) > 0) return std::nullopt;
  const auto found = state_->statuses.find(pid);
  if (found == state_->statuses.end()) return std::nullopt;
  return found->second;
}

void LinuxProcesses::End(ChildId child) {
  std::lock_guard lock(state_->mutex);
  const auto pid = static_cast<pid_t>(child);
  if (pid <= 0 || state_->running.count(pid) == 0) return;
  // Not reaped yet, so the id is still this child's (and its group's, which it leads).
  if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
}

bool LinuxProcesses::IsInstalled(std::string_view program) const {
  const char* path = std::getenv("PATH");
  if (program.empty() || path == nullptr) return false;
  std::stringstream folders{std::string(path)};
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + std::string(program);
    struct stat facts {};
    if (::stat(candidate.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

}  // namespace brivak::platform
