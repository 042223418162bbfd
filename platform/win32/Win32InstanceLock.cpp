/*
 * Creates the named semaphore once per object under a mutex, so concurrent TryAcquire calls share
 * one outcome; only the open handle, closed in the destructor, keeps the name alive.
 */
#include "platform/win32/Win32InstanceLock.h"

#include "platform/win32/WinText.h"

namespace brivak::platform {

Win32InstanceLock::Win32InstanceLock(std::string name) : name_(std::move(name)) {}

Win32InstanceLock::~Win32InstanceLock() {
  if (handle_ != nullptr) ::CloseHandle(handle_);
}

bool Win32InstanceLock::TryAcquire() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (acquired_) return true;
  HANDLE semaphore = ::CreateSemaphoreW(nullptr, 0, 1, win32::Widen(name_).c_str());
  // CreateSemaphoreW also returns a handle when the semaphore already exists, so only the last
  // error tells the two cases apart.
  if (semaphore != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(semaphore);
    return false;
  }
  handle_ = semaphore;  // null when creation failed: starting as the instance all the same
  acquired_ = true;
  return true;
}

}  // namespace brivak::platform
