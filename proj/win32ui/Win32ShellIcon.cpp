/*
 * Runs Shell_NotifyIconW calls on a single worker thread. Call appends a request to pending_ under
 * mutex_ and wakes the thread. Run takes requests off the front in arrival order, makes each call
 * outside the lock, and reports its result through the request's Done callback.
 */
#include "proj/win32ui/Win32ShellIcon.h"

#include <utility>

namespace brivak::win32ui {

Win32ShellIcon::Win32ShellIcon() : thread_([this] { Run(); }) {}

Win32ShellIcon::~Win32ShellIcon() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Win32ShellIcon::Call(DWORD message, const NOTIFYICONDATAW& data, Done done) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(Pending{message, data, std::move(done)});
  }
  wake_.notify_one();
}

void Win32ShellIcon::Run() {
  while (true) {
    Pending call;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      // The wait ends on stopping_ only once the queue is empty, so calls queued before
      // destruction still run.
      if (pending_.empty()) return;  // stopping, nothing left
      call = std::move(pending_.front());
      pending_.pop_front();
    }
    const bool succeeded = ::Shell_NotifyIconW(call.message, &call.data) != FALSE;
    if (call.done) call.done(succeeded);
  }
}

}  // namespace brivak::win32ui
