// The Task Scheduler through its COM interface (ITaskService), tasks in the root folder. Each call
// connects afresh on the calling thread (COM is initialised there for the call when it is not yet).
#pragma once

#include <string>

#include "platform/TaskScheduler.h"

namespace brivak::platform {

class Win32TaskScheduler : public TaskScheduler {
 public:
  std::string Register(const std::string& name, const std::string& xml) override;
  std::string Remove(const std::string& name) override;

  // The account a task of this user runs as, "DOMAIN\user" (the computer's name for a local account).
  static std::string CurrentAccount();
};

}  // namespace brivak::platform
