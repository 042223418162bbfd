// Counts the requests and answers each at once with the error the test sets (empty: accepted).
#pragma once

#include <string>

#include "platform/SessionLock.h"

namespace brivak::platform {

class RecordingSessionLock : public SessionLock {
 public:
  int calls = 0;
  std::string error;
  void LockSession(Done done) override {
    ++calls;
    done(error);
  }
};

}  // namespace brivak::platform
