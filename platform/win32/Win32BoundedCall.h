// One blocking system call at a time on a thread of its own, its outcome handed to the UI thread:
// the call's own outcome when it ends within the bound, else the outcome given for a late call (the
// call itself goes on, detached, and its outcome is dropped).
//
// Threading: Run and the destructor on the UI thread; `post` is called on the waiting thread and must
// hand the closure to the UI thread (the main loop's Post). The destructor waits for the waiting
// thread (at most the bound). The call must not refer to anything that may end before it returns.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace brivak::platform::win32 {

class BoundedCall {
 public:
  using Post = std::function<void(std::function<void()>)>;
  explicit BoundedCall(Post post) : post_(std::move(post)) {}
  ~BoundedCall() {
    if (waiter_.joinable()) waiter_.join();
  }
  BoundedCall(const BoundedCall&) = delete;
  BoundedCall& operator=(const BoundedCall&) = delete;

  // False, with nothing started, while an earlier call still waits for its outcome or when no
  // thread can be had; `done` is not called then.
  template <class R>
  bool Run(std::function<R()> call, std::chrono::milliseconds bound, R late, std::function<void(R)> done) {
    if (busy_.exchange(true)) return false;
    if (waiter_.joinable()) waiter_.join();
    struct State {
      std::mutex mutex;
      std::condition_variable changed;
      std::optional<R> result;  // guarded by mutex
    };
    auto state = std::make_shared<State>();
    try {
      std::thread([state, call = std::move(call)] {
        R result = call();
        {
          std::lock_guard<std::mutex> lock(state->mutex);
          state->result = std::move(result);
        }
        state->changed.notify_all();
      }).detach();
      waiter_ = std::thread([this, state, bound, late = std::move(late), done = std::move(done)]() mutable {
        R outcome = std::move(late);
        {
          std::unique_lock<std::mutex> lock(state->mutex);
          if (state->changed.wait_for(lock, bound, [&] { return state->result.has_value(); })) {
            outcome = std::move(*state->result);
          }
        }
        busy_ = false;
        post_([done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
      });
    } catch (const std::exception&) {
      busy_ = false;
      return false;
    }
    return true;
  }

 private:
  Post post_;
  std::atomic<bool> busy_{false};
  std::thread waiter_;  // UI thread only
};

}  // namespace brivak::platform::win32
