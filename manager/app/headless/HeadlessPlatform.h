// The system services the headless manager runs on: the Linux or the Windows ones, chosen by the
// build. The one place of the headless mode that names a platform.
#pragma once

#include <memory>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/RegistryStore.h"
#include "platform/SystemInfo.h"
#include "platform/Terminal.h"

namespace brivak::manager::app {

// Owns the services; each reference lives as long as this object.
class HeadlessPlatform {
 public:
  virtual ~HeadlessPlatform() = default;
  virtual const platform::Paths& Paths() const = 0;
  virtual platform::FileSystem& Files() = 0;
  virtual const platform::Clock& Clock() const = 0;
  virtual platform::Processes& Processes() = 0;
  virtual const platform::SystemInfo& System() const = 0;
  virtual platform::Terminal& Terminal() = 0;
  // The stored settings: the manager's and the locker's keys (Linux: the registry file in the
  // configuration folder; Windows: the registry below HKEY_CURRENT_USER). Throws
  // std::runtime_error when they have no place.
  virtual std::unique_ptr<platform::RegistryStore> OpenRegistry() = 0;
};

std::unique_ptr<HeadlessPlatform> MakeHeadlessPlatform();

}  // namespace brivak::manager::app
