// Start-up registration of brivak3.exe: sAppLocation in the settings' registry form, the Run and
// RunOnce values below HKEY_LOCAL_MACHINE when the program runs elevated (HKEY_CURRENT_USER
// otherwise), the scheduled task "Run Brivak on Startup" (mode 3, elevated only) and the browser
// emulation value. Nothing of the Linux form (XDG entry, systemd unit) is written. Main thread.
#pragma once

#include <string>

#include "common/LogSink.h"
#include "platform/RegistryStore.h"
#include "platform/SystemRegistry.h"
#include "platform/TaskScheduler.h"
#include "proj/app/StartupRegistrar.h"

namespace brivak::app {

// The references must outlive the object.
struct WindowsStartupPorts {
  platform::RegistryStore& registry;  // the settings' registry form (sAppLocation)
  platform::SystemRegistry& system;   // Run, RunOnce, the browser emulation value
  platform::TaskScheduler& tasks;
  LogSink& log;
  std::string programPath;  // the running program file in Windows form ("C:\brivak\brivak3.exe")
  std::string userId;       // the task's account, "DOMAIN\user"
  bool elevated = false;    // the process has administrator rights
};

class WindowsStartupRegistration : public StartupRegistrar {
 public:
  explicit WindowsStartupRegistration(WindowsStartupPorts ports);

  void WriteAppLocation() override;
  // Every Run/RunOnce value of ours removed (below both roots when elevated) and the task removed,
  // then the mode's entry written. Debug line "WriteStartupData: " + mode. A task that cannot be
  // registered or removed is said on the console ("EX: " + reason); mode 3 without elevation says
  // "EX: No elevated privileges. Can not use Task Scheduler.".
  void WriteStartupData(int startupMode, bool startedFromRunOnce) override;
  // The REG_DWORD "brivak3.exe" := level under FEATURE_BROWSER_EMULATION of the chosen root. A
  // failure is said on the console (the HTML lock screen then runs in the control's default mode).
  void RegisterIEcompatibilityLevel(int level) override;

 private:
  platform::RegistryRoot Root() const;

  WindowsStartupPorts ports_;
};

}  // namespace brivak::app
