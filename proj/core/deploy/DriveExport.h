// The export to removable media (`TfrmExport`): a USB drive gets the folder "Brivak2Go" with the
// program, its data files and a settings.ini whose [USB] section tells a running locker what to do
// when the drive is plugged in, and an AUTORUN.INF at its root for Windows machines that use the
// stick; the CD variant writes a smaller set into a folder to be burnt to a CD's root.
//
// The settings file is built in memory from the current settings: the live settings (registry form,
// or appPath's settings.ini in INI mode) are never used as scratch, written or removed. Every write
// goes through the FileSystem it is given and replaces what an earlier export left. A source that
// does not exist is skipped without a message; a failed write is reported and the run then never
// says "successful". Main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/IniFile.h"
#include "platform/FileSystem.h"
#include "proj/core/settings/BrivakSettings.h"

namespace brivak::core {

inline constexpr const char* kDriveFolder = "Brivak2Go";
inline constexpr const char* kAutorunFile = "AUTORUN.INF";

// The dialog's check boxes, at their initial states.
struct ExportChoices {
  bool copyBrivak = true;          // "Copy the Brivak program"
  bool currentLayoutOnly = false;  // "Only copy current layout"
  bool autoRun = true;             // "Prompt to Run Brivak from drive if not running"
  bool autoLock = true;            // "Auto-Lock upon insertion"
  bool autoUnlock = true;          // "Auto-Unlock upon insertion"
  bool noPassword = true;          // "Do not Store Password on USB Drive (recommended)"
};

// The [USB] section, in its order: lockOnInsert, unlockOnInsert, username (empty), and password
// (empty) only when the password is to be stored.
void WriteUsbSection(IniDocument& doc, const ExportChoices& choices);
// The drive's settings.ini: the INI form of `settings` (importINI as it is) plus the [USB] section.
std::string DriveSettingsText(const TBrivakSettings& settings, const std::vector<std::string>& awayMessages,
                              const ExportChoices& choices);
// AUTORUN.INF of the USB variant: [autorun] action, open, icon (Windows paths on the stick).
std::string UsbAutorunText();
// AUTORUN.INF of the CD variant: [autorun] open, icon.
std::string CdAutorunText();

struct ExportResult {
  std::vector<std::string> failures;  // one line per failed step, in order
  std::string target;                 // the folder written to, ending in "/"
  bool ok() const { return failures.empty(); }
};

struct DriveExportRequest {
  std::string drive;    // the volume's mount point (no trailing "/" needed)
  std::string appPath;  // ending in "/"
  std::string appData;  // ending in "/"
  std::string layoutFile;
  std::string settingsText;  // DriveSettingsText
  ExportChoices choices;
};

// The USB variant. `status` gets the progress texts and failure lines; `debug` the debug lines.
ExportResult ExportToDrive(platform::FileSystem& files, const DriveExportRequest& request,
                           const std::function<void(const std::string&)>& status,
                           const std::function<void(const std::string&)>& debug);

struct FolderExportRequest {
  std::string folder;   // the CD folder ("/" appended when missing)
  std::string appPath;  // ending in "/"; its settings.ini is copied when present
};
// The CD variant: settings.ini (only when appPath has one), brivak3, brivak.ico and AUTORUN.INF.
ExportResult ExportToFolder(platform::FileSystem& files, const FolderExportRequest& request,
                            const std::function<void(const std::string&)>& status);

inline constexpr const char* kExportSuccessCaption = "Brivak2Go Export successful";
inline constexpr const char* kExportFailedCaption = "Brivak2Go Export failed";
// The final message of the USB variant (CR without LF, as the message box shows it).
std::string DriveExportMessage(const ExportResult& result);
std::string FolderExportMessage(const ExportResult& result);

}  // namespace brivak::core
