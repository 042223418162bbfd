// The Clock seam on Windows: the tick count and the local wall clock. Thread-safe.
#pragma once

#include "platform/Clock.h"

namespace brivak::platform {

class Win32Clock : public Clock {
 public:
  std::int64_t MonotonicMs() const override;  // GetTickCount64
  LocalTime Local() const override;           // GetLocalTime
};

}  // namespace brivak::platform
