// The one task queue of both programs where no GUI toolkit runs the main thread: closures posted
// from any thread run in order on the thread that calls Run (the headless manager's loop, the
// locker's loop without a window, the tests' loops).
//
// Threads: Post, PostAfter and Quit are safe on any thread; Run, ProcessPending and RunUntil run
// the tasks on the calling thread, one thread at a time. A task runs outside the queue's lock, so
// it may post (to be run after it) and quit.
//
// Time: delayed tasks fall due on a monotonic millisecond count, the steady clock's by default or
// an injected clock's (tests advance a FakeClock and call ProcessPending, so no timer test waits on
// wall time). A loop waiting in Run or RunUntil reads an injected clock again at least every 20 ms.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "common/Mutex.h"
#include "platform/Clock.h"

namespace brivak {

class TaskLoop {
 public:
  using Task = std::function<void()>;

  TaskLoop() = default;
  // `clock` must outlive the loop.
  explicit TaskLoop(const platform::Clock& clock) : clock_(&clock) {}

  // Tasks run in posting order; delayed tasks once their time has come (in deadline order, ties
  // in posting order).
  void Post(Task task);
  void PostAfter(std::chrono::milliseconds delay, Task task);
  // Run returns after the task running now (if any); tasks not yet run are dropped.
  void Quit();

  // Runs tasks until Quit. Returns at once when Quit came before Run.
  void Run();
  // Runs the tasks that are due now without waiting; for callers that pump while busy.
  void ProcessPending();
  // Runs tasks until `done()` holds (checked before each task and whenever the loop would wait) or
  // `timeout` has passed (wall time: a guard for the caller, also with an injected clock); returns
  // whether `done()` held. For callers that must wait on the loop's work, such as tests.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

 private:
  std::int64_t NowMs() const;
  // Waits for a post or a quit, or until the loop's clock may have reached `dueMs`.
  void WaitUntil(std::int64_t dueMs) BRIVAK_REQUIRES(mutex_);
  bool RunOne(bool wait) BRIVAK_REQUIRES(mutex_);

  const platform::Clock* clock_ = nullptr;  // null: the steady clock
  Mutex mutex_;
  CondVar wake_{mutex_};
  // Keyed by (due time in ms on the loop's clock, posting sequence).
  std::multimap<std::pair<std::int64_t, std::uint64_t>, Task> tasks_ BRIVAK_GUARDED_BY(mutex_);
  std::uint64_t sequence_ BRIVAK_GUARDED_BY(mutex_) = 0;
  bool quit_ BRIVAK_GUARDED_BY(mutex_) = false;
};

}  // namespace brivak
