// Collects what a Terminal watch delivers (it calls from a thread of its own) and waits for it with
// a deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace brivak::test {

class TerminalRecorder {
 public:
  std::function<void(std::string)> OnLine() {
    return [this](std::string line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
      changed_.notify_all();
    };
  }
  std::function<void()> OnStop() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++stops_;
      changed_.notify_all();
    };
  }
  // True when `count` lines came within `timeout`.
  bool WaitLines(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count; });
  }
  bool WaitStops(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return stops_ >= count; });
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  int Stops() {
    std::lock_guard lock(mutex_);
    return stops_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  int stops_ = 0;
};

}  // namespace brivak::test
