// A main loop without a GUI toolkit: the shared task queue (common/TaskLoop) behind the locker's
// MainLoop interface. Used by tests and by tools that need no window.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "common/TaskLoop.h"
#include "proj/app/MainLoop.h"

namespace brivak::app {

class EventLoop final : public MainLoop {
 public:
  EventLoop() = default;
  // Delayed tasks fall due on `clock` (tests: a FakeClock they advance); it must outlive the loop.
  explicit EventLoop(const platform::Clock& clock) : loop_(clock) {}

  // Thread-safe, as TaskLoop's.
  void Post(Task task) override { loop_.Post(std::move(task)); }
  void PostAfter(std::chrono::milliseconds delay, Task task) override {
    loop_.PostAfter(delay, std::move(task));
  }
  void Quit() override { loop_.Quit(); }

  // The calling thread runs the tasks, as TaskLoop's Run, ProcessPending and RunUntil.
  void Run() { loop_.Run(); }
  void ProcessPending() override { loop_.ProcessPending(); }
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return loop_.RunUntil(done, timeout);
  }

 private:
  TaskLoop loop_;
};

}  // namespace brivak::app
