/*
 * Writes the program's Windows start-up entries through the registry, task scheduler and log
 * ports, choosing the machine-wide root when the process is elevated and the user's root
 * otherwise.
 */
#include "proj/app/WindowsStartupRegistration.h"

#include <exception>

#include "proj/core/settings/WindowsStartupEntries.h"

namespace brivak::app {

using platform::RegistryRoot;

WindowsStartupRegistration::WindowsStartupRegistration(WindowsStartupPorts ports)
    : ports_(std::move(ports)) {}

RegistryRoot WindowsStartupRegistration::Root() const {
  return ports_.elevated ? RegistryRoot::kLocalMachine : RegistryRoot::kCurrentUser;
}

void WindowsStartupRegistration::WriteAppLocation() {
  app::WriteAppLocation(ports_.registry, ports_.programPath);
}

void WindowsStartupRegistration::WriteStartupData(int startupMode, bool startedFromRunOnce) {
  auto& log = ports_.log;
  WriteAppLocation();
  const core::WindowsStartupPlan plan =
      core::PlanWindowsStartup(startupMode, ports_.programPath, startedFromRunOnce);
  // An elevated process clears the user's copies as well: an entry in both roots would start the
  // program twice.
  for (const core::RunValue& value : plan.remove) {
    ports_.system.DeleteValue(Root(), value.key, value.name);
    if (ports_.elevated) ports_.system.DeleteValue(RegistryRoot::kCurrentUser, value.key, value.name);
  }
  log.Debug("RemoveTaskSchedulerEntry");
  // The task is removed on every call; a non-empty string is the scheduler's error and goes to the
  // console.
  const std::string removed = ports_.tasks.Remove(core::kStartupTaskName);
  if (!removed.empty()) log.Mem("EX: " + removed);

  log.Debug("WriteStartupData: " + std::to_string(startupMode));
  for (const core::RunValue& value : plan.write)
    ports_.system.SetString(Root(), value.key, value.name, value.data);
  if (plan.companion) {
    try {
      ports_.system.SetString(Root(), core::kRunKey, core::kCompanionValueName, core::kCompanionCommand);
    } catch (const std::exception&) {
      // A companion value that cannot be saved goes to the log file, and the remaining steps still
      // run.
      log.WriteLog(core::kCompanionNotSavedLine);
    }
  }
  if (plan.task) {
    if (!ports_.elevated) {
      log.Mem(core::kNoElevationForTaskLine);
      // The Run values are already written by now; only the task is skipped.
      return;
    }
    log.Debug("RegisterTaskSchedulerEntry");
    const std::string error = ports_.tasks.Register(core::kStartupTaskName,
                                                    core::StartupTaskXml(ports_.userId, ports_.programPath));
    if (!error.empty()) log.Mem("EX: " + error);
  }
}

void WindowsStartupRegistration::RegisterIEcompatibilityLevel(int level) {
  try {
    ports_.system.SetDword(Root(), core::kBrowserEmulationKey, core::kBrowserEmulationValue,
                           static_cast<std::uint32_t>(level));
  } catch (const std::exception& e) {
    ports_.log.Mem(std::string("EX: ") + e.what());
  }
}

}  // namespace brivak::app
