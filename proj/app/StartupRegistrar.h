// The start-up registration as the tray controller uses it (`WriteStartupData`,
// `RegisterIEcompatibilityLevel`), whatever form the platform gives it: the XDG autostart entry and
// systemd user unit on Linux (StartupRegistration), the Run/RunOnce values, the scheduled task and
// the browser emulation value on Windows (WindowsStartupRegistration). The program is the only
// writer of these entries. Main thread.
#pragma once

#include <string>

#include "platform/RegistryStore.h"

namespace brivak::app {

inline constexpr const char* kAppLocationSection = "Brivak 3.0\\General";
inline constexpr const char* kAppLocationKey = "sAppLocation";

class StartupRegistrar {
 public:
  virtual ~StartupRegistrar() = default;
  // sAppLocation := the program path. Throws std::runtime_error when the store cannot be written.
  virtual void WriteAppLocation() = 0;
  // sAppLocation, then the log-on entries brought in line with `startupMode`: every entry of another
  // mode removed, the one of this mode written. `startedFromRunOnce`: this process was started with
  // "-ro". Throws std::runtime_error when an entry cannot be written (the lock's end reports
  // "Exception while writing Startup Data!").
  virtual void WriteStartupData(int startupMode, bool startedFromRunOnce) = 0;
  // The browser emulation level of the HTML lock screens (the tray passes 11001).
  virtual void RegisterIEcompatibilityLevel(int level) = 0;
};

// Writes sAppLocation into the settings' registry form (both forms share it).
void WriteAppLocation(platform::RegistryStore& registry, const std::string& programPath);

}  // namespace brivak::app
