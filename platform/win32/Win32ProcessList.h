// The running processes on Windows: a Toolhelp snapshot (CreateToolhelp32Snapshot), each process
// with its id and executable file name.
#pragma once

#include "platform/ProcessList.h"

namespace brivak::platform {

// Thread-safe: keeps no state.
class Win32ProcessList final : public ProcessList {
 public:
  // Empty when the system refuses the snapshot.
  std::vector<ProcessEntry> Snapshot() const override;
};

}  // namespace brivak::platform
