// The desktop settings a lock changes and puts back: AutoRun and AutoPlay (GSettings
// org.gnome.desktop.media-handling, where the schema exists) and the desktop's notifications
// (GNOME's banners, dunst's paused state), the Linux forms of the shell policies and balloon tips.
//
// Every original value is written to the record in the data folder (through the FileSystem)
// before the setting is changed; a setting whose original cannot be recorded is left alone. The
// end of the lock writes the originals back, not fixed values, and removes them from the record;
// a record a crash left behind is restored by RestoreLeftBehind at the next start. An original
// already in the record is never replaced by a lock's value.
//
// Main thread. The references must outlive this object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/LogSink.h"
#include "platform/DesktopSettings.h"
#include "platform/FileSystem.h"

namespace brivak::core {

// The record's name inside the data folder.
inline constexpr const char* kPolicyRecordFileName = "policies.state";

// AutoRun: no program started from inserted media. AutoPlay: no folder opened for them.
inline const platform::DesktopSetting kAutoRunSetting{"org.gnome.desktop.media-handling", "autorun-never"};
inline const platform::DesktopSetting kAutoPlaySetting{"org.gnome.desktop.media-handling", "automount-open"};
// Notifications: GNOME's banners and dunst's paused state.
inline const platform::DesktopSetting kBannersSetting{"org.gnome.desktop.notifications", "show-banners"};
inline const platform::DesktopSetting kDunstPausedSetting{platform::kDunstSchema, "paused"};

// The system's entries that secure mode takes away while locked (Windows policies under
// HKEY_CURRENT_USER; other desktops have none): the task manager, the workstation lock, the password
// change, log-off and shut-down. Each with the name its failure line uses.
struct SystemEntry {
  platform::DesktopSetting setting;
  const char* name;
};
inline const std::vector<SystemEntry>& SystemEntries() {
  static const std::string system = std::string(platform::kUserRegistrySchema) +
                                    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  static const std::string explorer = std::string(platform::kUserRegistrySchema) +
                                      "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  static const std::vector<SystemEntry> entries{
      {{system, "DisableTaskMgr"}, "DisableTaskMgr"},
      {{system, "DisableLockWorkstation"}, "DisableLockWorkstation"},
      {{system, "DisableChangePassword"}, "DisableChangePassword"},
      {{explorer, "NoLogoff"}, "NoLogOff"},
      {{explorer, "NoClose"}, "NoClose"},
  };
  return entries;
}

struct RecordedSetting {
  platform::DesktopSetting setting;
  std::string original;
};

// The record's text: one line per setting, "schema<TAB>key<TAB>original", oldest first.
std::string FormatPolicyRecord(const std::vector<RecordedSetting>& entries);
// Lines that do not have three fields are skipped.
std::vector<RecordedSetting> ParsePolicyRecord(const std::string& text);

class DesktopPolicies {
 public:
  DesktopPolicies(platform::DesktopSettings& settings, platform::FileSystem& files, std::string recordPath,
                  LogSink& log);

  // `SetAutoRun` of Startup: the debug lines with the values found; AutoRun for administrators
  // ("Skipping set of AutoRun parameters (Not Admin)" otherwise), AutoPlay in any case.
  void SetAutoRun(bool isAdmin);
  // `RestoreAutoRun` of ShutDown: the originals of what SetAutoRun changed.
  void RestoreAutoRun();
  // `DisableBalloonTips` / `EnableBalloonTips`: the desktop's notifications paused for the lock and
  // restored after it.
  void DisableBalloonTips();
  void EnableBalloonTips();
  // `ChangeNTlock` (secure mode, administrators): each of SystemEntries() set to 1, its original
  // recorded first; "EXCEPTION on <name>" on the console for one that could not be changed, and the
  // next is still tried. Nothing where this desktop has no such entries.
  void DisableSystemEntries();
  // The end of the lock: the originals of the entries DisableSystemEntries changed, not 0 whatever
  // they held (a policy the user's administrator had set stays set).
  void EnableSystemEntries();
  // At start-up: the originals of a record left behind written back; the record goes once all are.
  void RestoreLeftBehind();

  // Changes one setting (original recorded first). False when it does not exist on this desktop,
  // its original could not be recorded or the value was not taken.
  bool Change(const platform::DesktopSetting& setting, const std::string& lockValue);
  // Writes back the recorded original of `setting`; true when there was none to restore or it was
  // taken (it then leaves the record).
  bool Restore(const platform::DesktopSetting& setting);
  // The settings recorded and not yet restored, oldest first.
  const std::vector<RecordedSetting>& Recorded() const { return entries_; }

 private:
  // The value found (debug line "<name>: " + value, "none" for a missing setting).
  std::optional<std::string> ReadLogged(const platform::DesktopSetting& setting, const char* name);
  bool SaveRecord();

  platform::DesktopSettings& settings_;
  platform::FileSystem& files_;
  std::string recordPath_;
  LogSink& log_;
  std::vector<RecordedSetting> entries_;
};

}  // namespace brivak::core
