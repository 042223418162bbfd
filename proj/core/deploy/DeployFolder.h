// "Make Deploy Folder": fills the deployment folder (the setting DeployFolder, by default
// ~/BrivakDeploy) with what other lockers copy from this master station through their update.sh:
// the program files of appPath, the data folder's user list, minibrowser.html, layouts and manager
// keys (managerkeys.pem), a settings.ini prepared for import, and update.sh itself. A manifest left
// by an earlier run is removed: the manager signs the new folder.
//
// The prepared settings are built in memory from the current values and written straight into the
// deployment folder: the live settings (registry form, or appPath's settings.ini in INI mode) are
// never written or removed, so neither a failure nor a crash leaves them changed.
//
// Every write goes through the FileSystem it is given. A source that does not exist is skipped
// without a message; every failed write is reported (progress line and the result), and a run with
// a failure never reports success. Main thread; the FileSystem is the only shared object.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "proj/core/settings/BrivakSettings.h"

namespace brivak::core {

// The default deployment folder, relative to the home folder.
inline constexpr const char* kDefaultDeployFolderName = "BrivakDeploy";
// The prepared settings and the user list in the folder: the owner and the folder's group (the rsync
// module's) read them, nobody else.
inline constexpr unsigned kDeployPrivateMode = 0640;
// The signed manifest of the folder and its signature (written by the manager; see UpdateScript.h).
inline constexpr const char* kDeployManifestFile = "manifest.sha256";
inline constexpr const char* kDeploySignatureFile = "manifest.sig";
// Program files of appPath that travel with the deployment, when present.
inline constexpr const char* kDeployProgramFiles[] = {
    "brivak3", "brivak3-watchdog", "brivak3-browser.so", "brivakmanager", "brivak.ico", "readme.txt"};

// The settings file a deployed locker imports at its next start: the INI form of `settings` with
// importINI=1 and allowRemoteUnlocking=1, every other value (MasterIP included) as it is now, the
// presets `awayMessages` as the away-message list. `settings` itself is not changed.
std::string PreparedSettingsText(const TBrivakSettings& settings,
                                 const std::vector<std::string>& awayMessages);

struct DeployRequest {
  std::string folder;   // the deployment folder, absolute, ending in "/"
  std::string appPath;  // program folder, ending in "/"
  std::string appData;  // data folder, ending in "/"
  std::string masterIP;
  std::string layoutFile;          // the current layout (LayoutFile)
  bool onlyCurrentLayout = false;  // "Only Copy Current Layout"
  std::string preparedSettings;    // PreparedSettingsText
  int masterPort = 0;              // the master's rsync daemon (DeployPort; 0: the daemon's own)
};

struct DeployResult {
  std::vector<std::string> failures;  // one line per failed step, in order
  bool ok() const { return failures.empty(); }
};

// The deployment folder, ending in "/": the setting DeployFolder ("~/" at its start meaning the home
// folder), or <home>/BrivakDeploy when it is empty.
std::string DeployFolderPath(const std::string& setting, const std::string& home);

// The request for the current settings and the away-message presets: the folder of
// DeployFolderPath, the master and its port, the current layout, the prepared settings.
DeployRequest DeployRequestFor(const TBrivakSettings& settings, const std::vector<std::string>& awayMessages,
                               const std::string& appPath, const std::string& appData,
                               const std::string& home, bool onlyCurrentLayout);

// Writes the deployment folder. `progress` gets the progress lines ("Copying settings.ini", ...) and
// every failure line; `debug` the debug-trace lines.
DeployResult MakeDeployFolder(platform::FileSystem& files, const DeployRequest& request,
                              const std::function<void(const std::string&)>& progress,
                              const std::function<void(const std::string&)>& debug);

// The final message box of a run ("Pre-Deployment"): the success text, or, when something failed,
// a text that says so and lists the failures.
std::string DeployFinalMessage(const std::string& folder, const DeployResult& result);
inline constexpr const char* kDeployMessageCaption = "Pre-Deployment";

// Copies the file `from` to `to` (replacing it; a new file gets the source's mode). Skipped, with
// success, when `from` does not exist. Used by the deployment and the drive export.
platform::FileResult CopyFileIfPresent(platform::FileSystem& files, const std::string& from,
                                       const std::string& to, bool* copied = nullptr);
// Copies every file of the folder `from` (and of its subfolders) into `to`, creating folders as
// needed; a missing `from` copies nothing. Failures are appended to `failures`.
void CopyFolder(platform::FileSystem& files, const std::string& from, const std::string& to,
                std::vector<std::string>& failures);

// True when `layoutFile` lies in an SLF layout folder ("layouts/slf/", any case).
bool IsSlfLayoutPath(const std::string& layoutFile);

}  // namespace brivak::core
