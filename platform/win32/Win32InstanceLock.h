// The single-instance rule on Windows: the named semaphore "Brivak 3" (initial count 0, maximum 1),
// created by the first instance and held open until the process ends; the system removes it with the
// last handle, so a crashed instance never blocks the next start.
#pragma once

#include <mutex>
#include <string>

#include "platform/Instance.h"

namespace brivak::platform {

// Thread-safe.
class Win32InstanceLock : public InstanceLock {
 public:
  static constexpr const char* kSemaphoreName = "Brivak 3";

  explicit Win32InstanceLock(std::string name = kSemaphoreName);
  ~Win32InstanceLock() override;

  // Creates the semaphore. False when it existed already (ERROR_ALREADY_EXISTS: another instance
  // runs; this process's handle is closed again). True when this process created it, and also when
  // it cannot be created at all: the program then starts as the instance. Once acquired, further
  // calls return true.
  bool TryAcquire() override;

 private:
  std::string name_;
  std::mutex mutex_;
  bool acquired_ = false;
  void* handle_ = nullptr;  // the semaphore, kept open for the life of this object
};

}  // namespace brivak::platform
