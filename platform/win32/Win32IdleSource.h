// The session's idle time on Windows: GetLastInputInfo against the tick count.
#pragma once

#include "platform/IdleSource.h"

namespace brivak::platform {

// Thread-safe: keeps no state.
class Win32IdleSource final : public IdleSource {
 public:
  std::uint64_t IdleMs() const override;
};

}  // namespace brivak::platform
