// The system's task scheduler: tasks registered under a name from their XML definition (the
// locker's "Run Brivak on Startup"). Windows only.
#pragma once

#include <string>

namespace brivak::platform {

class TaskScheduler {
 public:
  virtual ~TaskScheduler() = default;
  // Registers (or replaces) the task `name` of the root folder from `xml`. Returns the system's
  // reason when that fails, empty on success.
  virtual std::string Register(const std::string& name, const std::string& xml) = 0;
  // Removes the task; a task that does not exist is no error. Returns the reason of a failure.
  virtual std::string Remove(const std::string& name) = 0;
};

}  // namespace brivak::platform
