// A mutex, its scoped lock and a condition variable that Clang's thread-safety analysis
// understands: members annotated BRIVAK_GUARDED_BY(mutex_) may only be touched while mutex_ is
// held, and functions annotated BRIVAK_REQUIRES(mutex_) only be called so. The clang build of
// scripts/test.sh compiles the non-Qt libraries with -Wthread-safety -Werror=thread-safety; other
// compilers see plain std::mutex code.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define BRIVAK_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define BRIVAK_THREAD_ANNOTATION(x)
#endif

#define BRIVAK_CAPABILITY(x) BRIVAK_THREAD_ANNOTATION(capability(x))
#define BRIVAK_SCOPED_CAPABILITY BRIVAK_THREAD_ANNOTATION(scoped_lockable)
#define BRIVAK_GUARDED_BY(x) BRIVAK_THREAD_ANNOTATION(guarded_by(x))
#define BRIVAK_PT_GUARDED_BY(x) BRIVAK_THREAD_ANNOTATION(pt_guarded_by(x))
#define BRIVAK_REQUIRES(...) BRIVAK_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define BRIVAK_EXCLUDES(...) BRIVAK_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define BRIVAK_ACQUIRE(...) BRIVAK_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define BRIVAK_RELEASE(...) BRIVAK_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define BRIVAK_ASSERT_HELD(x) BRIVAK_THREAD_ANNOTATION(assert_capability(x))
#define BRIVAK_RETURN_CAPABILITY(x) BRIVAK_THREAD_ANNOTATION(lock_returned(x))
#define BRIVAK_NO_THREAD_SAFETY_ANALYSIS BRIVAK_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace brivak {

class BRIVAK_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() BRIVAK_ACQUIRE() { mutex_.lock(); }
  void Unlock() BRIVAK_RELEASE() { mutex_.unlock(); }
  // Tells the analysis that the caller holds the mutex (where it cannot see so itself).
  void AssertHeld() const BRIVAK_ASSERT_HELD(this) {}

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds `mutex` from construction to destruction.
class BRIVAK_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) BRIVAK_ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() BRIVAK_RELEASE() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// Waits on `mutex`, which the caller must hold (the analysis cannot tie the two, as in leveldb); the
// mutex is held again when a wait returns.
class CondVar {
 public:
  explicit CondVar(Mutex& mutex) : mutex_(mutex) {}
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_.mutex_, std::adopt_lock);
    cv_.wait(lock);
    lock.release();
  }
  // False when `deadline` passed without a signal (spurious wake-ups return true too).
  template <class Clock, class Duration>
  bool WaitUntil(const std::chrono::time_point<Clock, Duration>& deadline) {
    std::unique_lock<std::mutex> lock(mutex_.mutex_, std::adopt_lock);
    const bool signalled = cv_.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return signalled;
  }
  void Signal() { cv_.notify_one(); }
  void SignalAll() { cv_.notify_all(); }

 private:
  Mutex& mutex_;
  std::condition_variable cv_;
};

}  // namespace brivak
