/*
 * Writes the removable-media exports: ExportToDrive builds the Brivak2Go folder on a drive through
 * CopyFileIfPresent and CopyFolder, and ExportToFolder writes the smaller CD set into a chosen
 * folder. Both collect failures through a local fail lambda. It records each line in the
 * ExportResult and also sends it to the status callback, so the result and the progress lines stay
 * in step. The settings text arrives ready-made from DriveSettingsText. The two message functions
 * turn a result into the final box text and share one failure list.
 */
#include "proj/core/deploy/DriveExport.h"

#include "proj/core/deploy/DeployFolder.h"

namespace brivak::core {
namespace {

// The part after the last slash, or the whole path when it has none: "layouts/slf/a.slf" gives
// "a.slf".
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Appends "/" only when it is missing, so "/media/stick" and "/media/stick/" both give
// "/media/stick/"; an empty folder becomes "/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// Each failure ends with a bare CR, matching the CR-only lines of the success texts below.
std::string FailureList(const ExportResult& result) {
  std::string text = "Brivak2Go Export failed.\r\rThese steps failed:\r";
  for (const std::string& line : result.failures) text += line + "\r";
  return text;
}

}  // namespace

// username is always written empty; the password key is written, empty, only when noPassword is
// false.
void WriteUsbSection(IniDocument& doc, const ExportChoices& choices) {
  doc.WriteBool("USB", "lockOnInsert", choices.autoLock);
  doc.WriteBool("USB", "unlockOnInsert", choices.autoUnlock);
  doc.Write("USB", "username", "");
  if (!choices.noPassword) doc.Write("USB", "password", "");
}

// The INI form is written first and the [USB] section is added to the same document, so both come
// out in one serialized text; the caller's settings are only read through a copy.
std::string DriveSettingsText(const TBrivakSettings& settings, const std::vector<std::string>& awayMessages,
                              const ExportChoices& choices) {
  TBrivakSettings copy = settings;
  IniDocument doc;
  copy.WriteIniForm(doc, awayMessages, false);
  WriteUsbSection(doc, choices);
  return doc.Serialize();
}

// Windows backslash paths, relative to the drive root where AUTORUN.INF lies, pointing into the
// Brivak2Go folder.
std::string UsbAutorunText() {
  IniDocument doc;
  doc.Write("autorun", "action", "Lock down with Brivak");
  doc.Write("autorun", "open", "Brivak2Go\\brivak3.exe");
  doc.Write("autorun", "icon", "Brivak2Go\\brivak.ico");
  return doc.Serialize();
}

// Bare names, since the CD folder's whole contents are burnt to the CD root beside AUTORUN.INF.
std::string CdAutorunText() {
  IniDocument doc;
  doc.Write("autorun", "open", "brivak3.exe");
  doc.Write("autorun", "icon", "brivak.ico");
  return doc.Serialize();
}

ExportResult ExportToDrive(platform::FileSystem& files, const DriveExportRequest& request,
                           const std::function<void(const std::string&)>& status,
                           const std::function<void(const std::string&)>& debug) {
  ExportResult result;
  // d is the drive root with a slash and t the Brivak2Go folder inside it: AUTORUN.INF goes into
  // d, everything else into t.
  const std::string d = WithSlash(request.drive);
  const std::string t = d + kDriveFolder + "/";
  result.target = t;
  auto fail = [&](const std::string& line) {
    result.failures.push_back(line);
    status("Failed: " + line);
  };
  // A missing source counts as success in CopyFileIfPresent, so only real copy errors become
  // failures.
  auto copy = [&](const std::string& from, const std::string& to) {
    if (platform::FileResult copied = CopyFileIfPresent(files, from, to); !copied) fail(copied.error);
  };

  // The empty entry creates t itself; a folder that cannot be made is reported and the loop still
  // goes on.
  for (const char* sub : {"", "Plugins", "layouts", "layouts/slf", "layouts/html"}) {
    if (platform::FileResult made = files.CreateFolders(t + sub); !made) fail(made.error);
  }
  // When t is not a folder after all, the run ends here with the failures gathered so far, and no
  // final status line is sent.
  if (!files.IsFolder(t.substr(0, t.size() - 1))) return result;

  status("Copying minibrowser.html");
  copy(request.appData + "minibrowser.html", t + "minibrowser.html");
  status("Copying userlist.dat");
  copy(request.appData + "userlist.dat", t + "userlist.dat");
  // The managers' keys: a locker set up from the drive obeys them (kept in its data folder).
  status(std::string("Copying ") + kManagerKeysFile);
  copy(request.appData + kManagerKeysFile, t + kManagerKeysFile);
  status("Copying settings.ini");
  // It holds the password hash: readable by the owner only, where the drive's file system keeps modes.
  const std::string settingsFile = t + kSettingsFileName;
  // The mode is read back after writing because the drive's file system may not keep it; an
  // unknown mode counts as 0600, which skips SetMode.
  if (platform::FileResult written = files.ReplaceFile(settingsFile, request.settingsText, 0600); !written) {
    fail(written.error);
  } else if (files.Mode(settingsFile).value_or(0600) != 0600) {
    // A mode that cannot be set is only a status note, not a failure, so such a drive can still
    // report success.
    if (platform::FileResult mode = files.SetMode(settingsFile, 0600); !mode) {
      status("settings.ini keeps the drive's permissions: " + mode.error);
    }
  }
  status("Copying brivak.ico");
  copy(request.appPath + "brivak.ico", t + "brivak.ico");

  if (request.choices.copyBrivak) {
    status("Copying brivak.exe");
    copy(request.appPath + "brivak3", t + "brivak3");
    copy(request.appPath + "brivak3-watchdog", t + "brivak3-watchdog");
    copy(request.appPath + "brivak3-browser.so", t + "brivak3-browser.so");
    // Only layoutFile is copied, into slf or html by IsSlfLayoutPath: "/x/layouts/SLF/a.slf" lands
    // in layouts/slf/a.slf, any other path in layouts/html/.
    if (request.choices.currentLayoutOnly) {
      status("Creating layout directories...");
      const bool slf = IsSlfLayoutPath(request.layoutFile);
      debug(slf ? "current layout is norm, copy to drive" : "current layout is html, copy to drive");
      copy(request.layoutFile, t + (slf ? "layouts/slf/" : "layouts/html/") + FileNameOf(request.layoutFile));
    } else {
      // Otherwise both layout folders of appData are copied whole; CopyFolder's failures go
      // through fail, so each is both recorded and echoed.
      for (const auto& [kind, caption] :
           {std::pair{"slf", "Copying SLF Layouts..."}, std::pair{"html", "Copying HTML Layouts..."}}) {
        const std::string from = request.appData + "layouts/" + kind + "/";
        const std::string to = t + "layouts/" + kind + "/";
        debug("CopyDir: " + from + "*.* -> " + to);
        status(caption);
        std::vector<std::string> failures;
        CopyFolder(files, from, to, failures);
        for (const std::string& line : failures) fail(line);
      }
    }
  }

  // AUTORUN.INF goes into the drive root d, not into Brivak2Go, and replaces the one from an
  // earlier export.
  if (request.choices.autoRun) {
    status("Making AutoRun.INF");
    if (platform::FileResult written = files.ReplaceFile(d + kAutorunFile, UsbAutorunText()); !written) {
      fail(written.error);
    }
  }
  status(result.ok() ? "Success!" : "Export failed.");
  return result;
}

ExportResult ExportToFolder(platform::FileSystem& files, const FolderExportRequest& request,
                            const std::function<void(const std::string&)>& status) {
  ExportResult result;
  const std::string f = WithSlash(request.folder);
  result.target = f;
  auto fail = [&](const std::string& line) {
    result.failures.push_back(line);
    status("Failed: " + line);
  };
  // Unlike the drive export, a folder that cannot be made ends the run at once.
  if (platform::FileResult made = files.CreateFolders(f); !made) {
    fail(made.error);
    return result;
  }
  // settings.ini comes straight from appPath, as it is, and only when it exists there.
  for (const char* name : {kSettingsFileName, "brivak3", "brivak.ico"}) {
    if (platform::FileResult copied = CopyFileIfPresent(files, request.appPath + name, f + name); !copied) {
      fail(copied.error);
    }
  }
  if (platform::FileResult written = files.ReplaceFile(f + kAutorunFile, CdAutorunText()); !written) {
    fail(written.error);
  }
  return result;
}

std::string DriveExportMessage(const ExportResult& result) {
  // Any failure replaces the success text with the shared list of failed steps.
  if (!result.ok()) return FailureList(result);
  return "Brivak2Go Export successful.\r\rFiles have been written to " + result.target + "\r";
}

std::string FolderExportMessage(const ExportResult& result) {
  if (!result.ok()) return FailureList(result);
  return "Brivak2Go Export successful.\r\rTo make a Brivak auto-lock CD, please burn the entire contents "
         "of " +
         result.target +
         " to the ROOT folder of the CD.\rThe Brivak will automatically lock the computer upon "
         "inserting the CD.";
}

}  // namespace brivak::core
