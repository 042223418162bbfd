// The desktop session's own screen lock (UseWinLockStartup), through the system's session
// manager. Asynchronous: the outcome reaches `done` once, on the thread that asked (the UI
// thread), within kAnswerWaitMs; never blocks the caller.
#pragma once

#include <functional>
#include <string>

namespace brivak::platform {

class SessionLock {
 public:
  static constexpr int kAnswerWaitMs = 5000;
  // Empty error: the session manager took the request.
  using Done = std::function<void(const std::string& error)>;
  virtual ~SessionLock() = default;
  virtual void LockSession(Done done) = 0;
};

}  // namespace brivak::platform
