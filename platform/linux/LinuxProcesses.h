// posix_spawn with an argument list. Started children are reaped by a waiting thread each, so no
// zombies stay behind and the program's own signal handling is untouched.
//
// Spawned children are tracked until they end: the waiting thread sees the end without reaping
// (WNOWAIT), forgets the child under the lock and only then reaps it, so End, which signals under
// the same lock, can never reach a process that took over a reused process id.
#pragma once

#include <memory>

#include "platform/Processes.h"

namespace brivak::platform {

class LinuxProcesses : public Processes {
 public:
  LinuxProcesses();
  ~LinuxProcesses() override;
  bool Start(const std::vector<std::string>& argv, const std::string& workingDir) override;
  ChildId Spawn(const std::vector<std::string>& argv, const std::string& workingDir,
                const std::vector<std::string>& environment) override;
  bool Running(ChildId child) const override;
  void End(ChildId child) override;
  std::optional<int> ExitStatus(ChildId child) const override;
  bool IsInstalled(std::string_view program) const override;

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with the waiting threads, which may outlive this object
};

}  // namespace brivak::platform
