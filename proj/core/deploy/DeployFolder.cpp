/*
 * Builds a deploy folder: a settings text prepared for import, the program files, manager keys,
 * user list, layouts and an update script, gathered into one target. DeployRequestFor collects the
 * inputs from the settings, MakeDeployFolder writes through the file-system port and records each
 * failed step without stopping, and DeployFinalMessage turns the result into the text shown to the
 * user. Missing sources are skipped, not reported, so only failed reads, writes, removals and mode
 * changes count.
 */
#include "proj/core/deploy/DeployFolder.h"

#include <algorithm>
#include <cctype>

#include "common/IniFile.h"
#include "proj/core/deploy/UpdateScript.h"

namespace brivak::core {
namespace {

std::string Upper(std::string text) {
  // Each byte goes through unsigned char, since std::toupper is undefined for negative char
  // values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string FileNameOf(const std::string& path) {
  // Text after the last '/'; a path without one is returned whole, and one ending in '/' gives an
  // empty name.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string PreparedSettingsText(const TBrivakSettings& settings,
                                 const std::vector<std::string>& awayMessages) {
  TBrivakSettings prepared = settings;
  // Only the copy is changed: the deployed settings are marked for import and allow remote
  // unlocking, while the caller's settings stay as they are.
  prepared.importINI = true;
  prepared.Security.AllowRemoteUnlocking = true;
  IniDocument doc;
  prepared.WriteIniForm(doc, awayMessages, false);
  return doc.Serialize();
}

platform::FileResult CopyFileIfPresent(platform::FileSystem& files, const std::string& from,
                                       const std::string& to, bool* copied) {
  if (copied) *copied = false;
  // An absent source is a success with copied left false, so callers skip optional files silently.
  if (!files.IsFile(from)) return platform::FileResult::Ok();
  const std::optional<std::string> data = files.ReadFile(from);
  if (!data) return platform::FileResult::Failed(from + ": cannot read");
  // The target takes the source's mode, or 0644 when that cannot be read.
  platform::FileResult written = files.ReplaceFile(to, *data, files.Mode(from).value_or(0644));
  if (written && copied) *copied = true;
  return written;
}

void CopyFolder(platform::FileSystem& files, const std::string& fromFolder, const std::string& toFolder,
                std::vector<std::string>& failures) {
  // A trailing '/' is stripped from both folders so that joined paths carry a single separator.
  const std::string from =
      fromFolder.ends_with('/') ? fromFolder.substr(0, fromFolder.size() - 1) : fromFolder;
  const std::string to = toFolder.ends_with('/') ? toFolder.substr(0, toFolder.size() - 1) : toFolder;
  if (!files.IsFolder(from)) return;
  if (platform::FileResult made = files.CreateFolders(to); !made) {
    // When the target cannot be made, nothing below this source is tried.
    failures.push_back(made.error);
    return;
  }
  for (const std::string& name : files.ListFolder(from)) {
    const std::string source = from + "/" + name;
    const std::string target = to + "/" + name;
    if (files.IsFolder(source)) {
      // Failures are collected and copying goes on with the next entry, at any depth.
      CopyFolder(files, source, target, failures);
    } else if (platform::FileResult copied = CopyFileIfPresent(files, source, target); !copied) {
      failures.push_back(copied.error);
    }
  }
}

bool IsSlfLayoutPath(const std::string& layoutFile) {
  // Case-insensitive and anywhere in the path: "/opt/b/Layouts/SLF/x.slf" matches, a path with
  // backslashes does not.
  return Upper(layoutFile).find("LAYOUTS/SLF/") != std::string::npos;
}

std::string DeployFolderPath(const std::string& setting, const std::string& home) {
  // With home "/home/u": an empty setting gives "/home/u/" plus the default name and '/', "~"
  // gives "/home/u/", "~/dep" gives "/home/u/dep/", and "/srv/dep" becomes "/srv/dep/"; other
  // forms such as "~x" stay as written.
  const std::string base = home.ends_with('/') ? home : home + "/";
  std::string folder = setting;
  if (folder.empty()) {
    folder = base + kDefaultDeployFolderName;
  } else if (folder == "~") {
    folder = base;
  } else if (folder.starts_with("~/")) {
    folder = base + folder.substr(2);
  }
  // Every result ends with '/', which MakeDeployFolder relies on when it appends names directly.
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

DeployRequest DeployRequestFor(const TBrivakSettings& settings, const std::vector<std::string>& awayMessages,
                               const std::string& appPath, const std::string& appData,
                               const std::string& home, bool onlyCurrentLayout) {
  DeployRequest request;
  request.folder = DeployFolderPath(settings.General.DeployFolder, home);
  request.appPath = appPath;
  request.appData = appData;
  request.masterIP = settings.Security.masterIP;
  request.masterPort = settings.General.DeployPort;
  request.layoutFile = settings.General.LayoutFile;
  request.onlyCurrentLayout = onlyCurrentLayout;
  request.preparedSettings = PreparedSettingsText(settings, awayMessages);
  return request;
}

DeployResult MakeDeployFolder(platform::FileSystem& files, const DeployRequest& request,
                              const std::function<void(const std::string&)>& progress,
                              const std::function<void(const std::string&)>& debug) {
  DeployResult result;
  // d ends in '/', as DeployFolderPath makes it, since subfolder and file names are appended to it
  // without a separator.
  const std::string& d = request.folder;
  auto fail = [&](const std::string& line) {
    result.failures.push_back(line);
    // Each failure is both kept for the final message and reported at once as a progress line.
    progress("Failed: " + line);
  };
  auto copy = [&](const std::string& from, const std::string& to) {
    if (platform::FileResult copied = CopyFileIfPresent(files, from, to); !copied) fail(copied.error);
  };

  // The empty entry creates the deploy folder itself, before its subfolders.
  for (const char* sub : {"", "Plugins", "layouts", "layouts/slf", "layouts/html"}) {
    if (platform::FileResult made = files.CreateFolders(d + sub); !made) fail(made.error);
  }
  // Only the folder itself is checked, without its trailing '/'; a failed subfolder still lets the
  // rest run.
  if (!files.IsFolder(d.substr(0, d.size() - 1))) {
    return result;  // nothing can be written; the failure is reported already
  }

  progress("Copying settings.ini");
  // The private files are readable by the folder's group too: the rsync module that publishes the
  // folder runs in that group, and no one else may read them.
  if (platform::FileResult written =
          files.ReplaceFile(d + kSettingsFileName, request.preparedSettings, kDeployPrivateMode);
      !written) {
    fail(written.error);
  }
  // Program files absent from the program folder are skipped without a failure.
  for (const char* name : kDeployProgramFiles) copy(request.appPath + name, d + name);
  // The managers' keys the deployed lockers will trust; a manifest of an earlier run no longer
  // describes the folder and goes (the manager signs the folder anew: brivakmanager -signdeploy).
  progress(std::string("Copying ") + kManagerKeysFile);
  copy(request.appData + kManagerKeysFile, d + kManagerKeysFile);
  if (files.IsFile(d + kManagerKeysFile)) {
    // Public keys: the rsync module's group must read them, as any other program file.
    if (platform::FileResult mode = files.SetMode(d + kManagerKeysFile, 0644); !mode) fail(mode.error);
  }
  for (const char* stale : {kDeployManifestFile, kDeploySignatureFile}) {
    if (platform::FileResult removed = files.RemoveFile(d + stale); !removed) fail(removed.error);
  }
  progress("Copying minibrowser.html");
  copy(request.appData + "minibrowser.html", d + "minibrowser.html");
  progress("Copying userlist.dat");
  if (platform::FileResult copied =
          CopyFileIfPresent(files, request.appData + "userlist.dat", d + "userlist.dat");
      !copied) {
    fail(copied.error);
  } else if (files.IsFile(d + "userlist.dat")) {
    // The user list is narrowed to the private mode only when a copy is actually in place.
    if (platform::FileResult mode = files.SetMode(d + "userlist.dat", kDeployPrivateMode); !mode)
      fail(mode.error);
  }

  if (request.onlyCurrentLayout) {
    progress("Creating layout directories...");
    const bool slf = IsSlfLayoutPath(request.layoutFile);
    debug(slf ? "current layout is norm, copy to drive" : "current layout is html, copy to drive");
    // Only the current layout file goes, into the slf or html subfolder chosen by its path.
    copy(request.layoutFile, d + (slf ? "layouts/slf/" : "layouts/html/") + FileNameOf(request.layoutFile));
  } else {
    for (const auto& [kind, caption] :
         {std::pair{"slf", "Copying SLF Layouts..."}, std::pair{"html", "Copying HTML Layouts..."}}) {
      const std::string from = request.appData + "layouts/" + kind + "/";
      const std::string to = d + "layouts/" + kind + "/";
      debug("CopyDir: " + from + "*.* -> " + to);
      progress(caption);
      // Failures of each kind are collected first, then reported one by one through fail.
      std::vector<std::string> failures;
      CopyFolder(files, from, to, failures);
      for (const std::string& line : failures) fail(line);
    }
  }

  progress("Writing update.sh");
  // A script that cannot be generated is reported with its error, and no update.sh is written.
  const UpdateScriptResult script = UpdateScriptText(request.masterIP, request.appPath, request.masterPort);
  if (!script.ok()) {
    fail(script.error);
  } else if (platform::FileResult written = files.ReplaceFile(d + kUpdateScriptName, script.script, 0755);
             !written) {
    fail(written.error);
  } else if (platform::FileResult mode = files.SetMode(d + kUpdateScriptName, 0755); !mode) {
    fail(mode.error);  // an older copy may have lost its execute bits
  }
  return result;
}

std::string DeployFinalMessage(const std::string& folder, const DeployResult& result) {
  if (!result.ok()) {
    // The failure text lists every failed step on its own line, with CRLF line ends as in the
    // success text.
    std::string text = "Brivak could not be fully prepared for deployment in the folder " + folder +
                       "\r\n\r\nThese steps failed:\r\n";
    for (const std::string& line : result.failures) text += line + "\r\n";
    text += "\r\nCorrect the cause and make the deploy folder again.";
    return text;
  }
  return "Brivak has been prepared for deployment in the folder " + folder +
         "\r\n\r\nThis folder contains the files and settings that will be copied over to other computers."
         "\r\nIf there are any layouts files you don't want available to users, delete them from this "
         "directory."
         "\r\n\r\nTo deploy, copy the contents of the folder to the computers you want to install Brivak on. "
         "\r\nThen start brivak3 there; it imports the prepared settings at its first start."
         "\r\n\r\nTo make this folder work with update.sh and BrivakManager, publish it on your network as "
         "read-only (the rsync module BrivakDeploy)."
         "\r\n\r\nLockers deployed with the manager's keys (managerkeys.pem in this folder, written by "
         "brivakmanager -exportkeys) install an update only when the manager has signed this folder: after "
         "every change to it, sign it in the manager's window (Keys > Sign Deploy Folder...) or with "
         "brivakmanager -signdeploy."
         "\r\nOn Windows, update.bat does not check the signature yet."
         "\r\n\r\nFor more information, see the Installation/Deployment section of the User Manual.";
}

}  // namespace brivak::core
