// The running processes of the machine (the process list of the screen-saver check): each with its
// process id and executable file name (without folder).
#pragma once

#include <string>
#include <vector>

namespace brivak::platform {

struct ProcessEntry {
  int pid = 0;
  std::string name;
};

class ProcessList {
 public:
  virtual ~ProcessList() = default;
  // A fresh snapshot, in no particular order. Thread-safe.
  virtual std::vector<ProcessEntry> Snapshot() const = 0;
};

}  // namespace brivak::platform

namespace brivak::platform {

// Whether a process of that file name runs. The kernel keeps only the first 15 characters of a
// name it reports itself, so such a name matches the beginning of `fileName`.
inline bool HasProcessNamed(const std::vector<ProcessEntry>& processes, const std::string& fileName) {
  if (fileName.empty()) return false;
  for (const auto& process : processes) {
    if (process.name == fileName) return true;
    if (process.name.size() == 15 && fileName.size() > 15 && fileName.compare(0, 15, process.name) == 0)
      return true;
  }
  return false;
}

}  // namespace brivak::platform
