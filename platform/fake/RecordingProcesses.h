// Records what would be started; answers with a settable result. Spawned programs count as running
// until the test ends them (Finish) or End is called.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Processes.h"

namespace brivak::platform {

class RecordingProcesses : public Processes {
 public:
  struct Call {
    std::vector<std::string> argv;
    std::string workingDir;
    std::vector<std::string> environment;  // Spawn only
    ChildId child = 0;                     // Spawn only: the id given (0: did not start)
  };
  bool Start(const std::vector<std::string>& argv, const std::string& workingDir) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({argv, workingDir, {}, 0});
    return result_;
  }
  ChildId Spawn(const std::vector<std::string>& argv, const std::string& workingDir,
                const std::vector<std::string>& environment) override {
    std::lock_guard lock(mutex_);
    const ChildId child = result_ ? ++lastChild_ : 0;
    calls_.push_back({argv, workingDir, environment, child});
    if (child != 0) running_.push_back(child);
    return child;
  }
  bool Running(ChildId child) const override {
    std::lock_guard lock(mutex_);
    return std::find(running_.begin(), running_.end(), child) != running_.end();
  }
  void End(ChildId child) override {
    std::lock_guard lock(mutex_);
    ended_.push_back(child);
    running_.erase(std::remove(running_.begin(), running_.end(), child), running_.end());
  }
  std::optional<int> ExitStatus(ChildId child) const override {
    std::lock_guard lock(mutex_);
    const auto found = statuses_.find(child);
    if (found == statuses_.end() || std::find(running_.begin(), running_.end(), child) != running_.end())
      return std::nullopt;
    return found->second;
  }
  // The program ends by itself, with `status`.
  void Finish(ChildId child, int status = 0) {
    std::lock_guard lock(mutex_);
    running_.erase(std::remove(running_.begin(), running_.end(), child), running_.end());
    statuses_[child] = status;
  }
  bool IsInstalled(std::string_view program) const override {
    std::lock_guard lock(mutex_);
    return installed_.count(std::string(program)) > 0;
  }
  // The programs IsInstalled finds (none at first).
  void SetInstalled(std::set<std::string> programs) {
    std::lock_guard lock(mutex_);
    installed_ = std::move(programs);
  }
  void SetResult(bool result) {
    std::lock_guard lock(mutex_);
    result_ = result;
  }
  std::vector<Call> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The children End was called for, in order.
  std::vector<ChildId> Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<ChildId> running_;
  std::vector<ChildId> ended_;
  std::map<ChildId, int> statuses_;
  ChildId lastChild_ = 0;
  bool result_ = true;
  std::set<std::string> installed_;
};

}  // namespace brivak::platform
