#include "common/TaskLoop.h"

#include <algorithm>

namespace brivak {

namespace {
// How long a wait may last before an injected clock is read again (it may have been advanced).
constexpr std::int64_t kInjectedClockPollMs = 20;
}  // namespace

std::int64_t TaskLoop::NowMs() const {
  if (clock_) return clock_->MonotonicMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TaskLoop::WaitUntil(std::int64_t dueMs) {
  std::int64_t waitMs = std::max<std::int64_t>(dueMs - NowMs(), 1);
  if (clock_) waitMs = std::min(waitMs, kInjectedClockPollMs);
  wake_.WaitUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs));
}

void TaskLoop::Post(Task task) {
  PostAfter(std::chrono::milliseconds(0), std::move(task));
}

void TaskLoop::PostAfter(std::chrono::milliseconds delay, Task task) {
  {
    MutexLock lock(mutex_);
    tasks_.emplace(std::make_pair(NowMs() + delay.count(), sequence_++), std::move(task));
  }
  wake_.Signal();
}

void TaskLoop::Quit() {
  {
    MutexLock lock(mutex_);
    quit_ = true;
  }
  wake_.SignalAll();
}

// Takes the next due task and runs it outside the lock. Returns false when the loop should stop
// (quit, or nothing due and `wait` is false).
bool TaskLoop::RunOne(bool wait) {
  for (;;) {
    if (quit_) return false;
    if (!tasks_.empty()) {
      auto first = tasks_.begin();
      if (first->first.first <= NowMs()) {
        Task task = std::move(first->second);
        tasks_.erase(first);
        mutex_.Unlock();
        task();
        mutex_.Lock();
        return true;
      }
      if (!wait) return false;
      WaitUntil(first->first.first);
    } else {
      if (!wait) return false;
      wake_.Wait();
    }
  }
}

void TaskLoop::Run() {
  MutexLock lock(mutex_);
  while (RunOne(true)) {
  }
}

void TaskLoop::ProcessPending() {
  MutexLock lock(mutex_);
  while (RunOne(false)) {
  }
}

bool TaskLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // The timeout guards the caller on wall time; tasks fall due on the loop's clock.
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + timeout;
  mutex_.Lock();
  for (;;) {
    mutex_.Unlock();
    const bool finished = done();
    mutex_.Lock();
    if (finished || quit_ || Steady::now() >= deadline) {
      mutex_.Unlock();
      return finished;
    }
    const std::int64_t now = NowMs();
    if (!tasks_.empty() && tasks_.begin()->first.first <= now) {
      RunOne(false);
      continue;
    }
    // Wakes for a new post too; the condition is checked again either way, at least every 20 ms.
    std::int64_t wakeAt = now + 20;
    if (!tasks_.empty()) wakeAt = std::min(wakeAt, tasks_.begin()->first.first);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    wakeAt = std::min(wakeAt, now + std::max<std::int64_t>(left.count(), 1));
    WaitUntil(wakeAt);
  }
}

}  // namespace brivak
