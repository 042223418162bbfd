// The process list read from /proc: each numeric entry's executable (the target of
// /proc/<pid>/exe without its folder), or, for processes whose executable cannot be read (other
// users', kernel threads), the kernel's name of it (/proc/<pid>/comm, at most 15 characters).
#pragma once

#include <string>

#include "platform/ProcessList.h"

namespace brivak::platform {

class LinuxProcessList final : public ProcessList {
 public:
  // `procRoot` is "/proc" outside tests.
  explicit LinuxProcessList(std::string procRoot = "/proc") : procRoot_(std::move(procRoot)) {}
  std::vector<ProcessEntry> Snapshot() const override;

 private:
  std::string procRoot_;
};

}  // namespace brivak::platform
