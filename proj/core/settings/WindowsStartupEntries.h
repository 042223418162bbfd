// The start-up registration of brivak3.exe: the Run and RunOnce values, the scheduled task
// "Run Brivak on Startup" and the browser emulation value, and which of them each StartupMode
// leaves behind. Pure texts and decisions; app::WindowsStartupRegistration writes them through the
// SystemRegistry and TaskScheduler seams.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivak::core {

// Keys below HKEY_LOCAL_MACHINE (elevated) or HKEY_CURRENT_USER.
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunOnceKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr const char* kBrowserEmulationKey =
    "SOFTWARE\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
// The emulation value is named after the program whatever its file is called.
inline constexpr const char* kBrowserEmulationValue = "brivak3.exe";
inline constexpr const char* kRunValueName = "Brivak";
inline constexpr const char* kCompanionValueName = "BLStart";
inline constexpr const char* kLauncherValueName = "BrivakLaunch";
// The companion started before Explorer in mode 2 (a separate program; only its entry is ours).
inline constexpr const char* kCompanionCommand = "C:\\windows\\system\\\\BStart.exe /r";
inline constexpr const char* kStartupTaskName = "Run Brivak on Startup";
inline constexpr const char* kNoElevationForTaskLine =
    "EX: No elevated privileges. Can not use Task Scheduler.";
inline constexpr const char* kCompanionNotSavedLine = "* could not save BLStart entry to Run key.";

// One string value below the chosen root.
struct RunValue {
  std::string key;
  std::string name;
  std::string data;  // empty for a value that is removed
  bool operator==(const RunValue&) const = default;
};

// What WriteStartupData does for a StartupMode: every entry removed first, then the mode's written.
struct WindowsStartupPlan {
  std::vector<RunValue> remove;  // Run "BLStart", "Brivak", "BrivakLaunch"; RunOnce "Brivak"
  std::vector<RunValue> write;   // mode 1: Run "Brivak"; mode 2: RunOnce "Brivak" (not after -ro)
  bool companion = false;        // mode 2: Run "BLStart" (its failure is logged, not thrown)
  bool task = false;             // mode 3: the scheduled task (elevated only)
};
// `programPath` is the running program's full path in Windows form, written without quotes;
// `startedFromRunOnce`: this process was started with "-ro" (its RunOnce value is not written again).
WindowsStartupPlan PlanWindowsStartup(int startupMode, const std::string& programPath,
                                      bool startedFromRunOnce);

// The task definition: schema 1.2, a log-on trigger, the program started with "-showdebug" with the
// highest available rights for `userId` ("DOMAIN\user"). CR LF lines, declared as UTF-16 (it is handed
// to the Task Scheduler as a wide string). `userId` and `programPath` are XML-escaped.
std::string StartupTaskXml(std::string_view userId, std::string_view programPath);

}  // namespace brivak::core
