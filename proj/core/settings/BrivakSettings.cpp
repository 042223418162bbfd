/*
 * Stores the program's settings in two forms, a registry form and an INI file, both driven by one
 * table, kKeys. Each table row names a section, a key, a field accessor, default texts and the
 * forms that read and write it. SettingsIO turns a row into one read or write through the accessor
 * held in a std::variant, and adds the special handling the row asks for. Load and LoadINI each
 * read a whole snapshot and then fill in the default screen saver. Save and WriteIniForm write the
 * rows section by section in table order. ChooseSettingsStore runs at start-up: it picks the form
 * to use and moves a prepared INI form into the registry when that file asks for an import.
 */
#include "proj/core/settings/BrivakSettings.h"

#include <charconv>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/IniFile.h"
#include "proj/core/settings/HotKey.h"

namespace brivak::core {
namespace {

// ---- The key table -------------------------------------------------------------------------------

using StrField = std::string& (*)(TBrivakSettings&);
using BoolField = bool& (*)(TBrivakSettings&);
using IntField = int32_t& (*)(TBrivakSettings&);
using UIntField = uint32_t& (*)(TBrivakSettings&);
using Field = std::variant<StrField, BoolField, IntField, UIntField>;

// A bit mask. A row's readBy and writtenBy are tested with "&" against kReg or kIni, and kNeither
// is never read or written in that form.
enum Form : unsigned { kNeither = 0, kReg = 1, kIni = 2, kBoth = kReg | kIni };

enum class Special {
  kNone,
  kMultiline,       // may hold line breaks: escaped in both forms
  kMasterIP,        // default: this computer's address; SaveINI writes it before [General]
  kLayoutFile,      // default below appData; the INI form keeps it relative to appData
  kAwayMessages,    // multi-line; the writers store the preset list, not the field
  kIniWritesBlank,  // LoadINI skips it and SaveINI writes "0" or empty
};

// A row is skipped entirely for a form its readBy or writtenBy leaves out. The two default texts
// let the registry form and the INI form start from different values, for example idleDelay at
// "180" and "120".
struct StoredKey {
  std::string_view section;
  std::string_view key;  // the name read
  Field field;
  std::string_view regDefault;  // stored-text form: "1"/"0", decimal, or the text
  std::string_view iniDefault;  // when LoadINI reads the key
  unsigned readBy;
  unsigned writtenBy;
  Special special = Special::kNone;
  std::string_view writtenKey = {};  // the spelling written, when it differs from `key`
};

// The unary "+" turns the capture-less lambda into a plain function pointer, so the row fits one
// of the Field variant's pointer types. The returned reference's type decides which alternative is
// chosen.
#define BRIVAK_FIELD(record, name)    \
  +[](TBrivakSettings & s) -> auto& { \
    return s.record.name;             \
  }

// Two wildcard patterns, kept in one CR LF separated text, which is the kMultiline form.
constexpr std::string_view kDefaultAllowedIPs = "192.168.1.*\r\n192.168.0.22*";
constexpr std::string_view kDefaultAwayMessages =
    "Lunch=Gone To Lunch\r\nGone for day=I'm gone for the day.\r\nMeeting=In a meeting\r\n"
    "Invisible=Im invisible bitches!\r\n";
constexpr std::string_view kDefaultAwayMessage =
    "I'm not here right now... but leave a message with Brivak and I'll get back to you";

// In the order the registry form is written; reading order does not matter because every load
// works on one snapshot and the derived defaults are completed afterwards.
const StoredKey kKeys[] = {
    {"General", "Latitude", BRIVAK_FIELD(General, Latitude), "", "", kReg, kReg},
    {"General", "Longitude", BRIVAK_FIELD(General, Longitude), "", "", kReg, kReg},
    {"General", "City", BRIVAK_FIELD(General, city), "", "", kReg, kReg},
    {"General", "State", BRIVAK_FIELD(General, state), "", "", kReg, kReg},
    {"General", "RunOnStartUp", BRIVAK_FIELD(General, RunOnStartup), "0", "0", kBoth, kBoth, Special::kNone,
     "RunOnStartup"},
    {"General", "CheckForUpdates", BRIVAK_FIELD(General, CheckForUpdates), "0", "0", kBoth, kBoth},
    {"General", "WantsBetas", BRIVAK_FIELD(General, WantsBetas), "0", "0", kBoth, kBoth},
    {"General", "HideStartupConsole", BRIVAK_FIELD(General, HideStartupConsole), "0", "0", kBoth, kBoth},
    {"General", "HideBrivakBar", BRIVAK_FIELD(General, HideBrivakBar), "0", "0", kBoth, kBoth},
    {"General", "HideBrivakBarOnMinimize", BRIVAK_FIELD(General, HideBrivakBarOnMinimize), "0", "0", kBoth,
     kBoth},
    {"General", "LayoutMode", BRIVAK_FIELD(General, LayoutMode), "1", "1", kBoth, kBoth},
    {"General", "LayoutFile", BRIVAK_FIELD(General, LayoutFile), "", "", kBoth, kBoth, Special::kLayoutFile},
    {"General", "WeatherMap", BRIVAK_FIELD(General, WeatherMap), "", "", kReg, kNeither},
    {"General", "StartupMode", BRIVAK_FIELD(General, StartupMode), "1", "1", kBoth, kBoth},
    {"General", "ShowSysInfoPanel", BRIVAK_FIELD(General, showSysInfoPanel), "1", "", kReg, kReg},
    {"General", "DefaultToConsole", BRIVAK_FIELD(General, defaultToMemo), "0", "", kReg, kReg},
    {"General", "AlwaysUseCodeEditor", BRIVAK_FIELD(General, alwaysUseCodeEditor), "0", "", kReg, kReg},
    {"General", "NoWizard", BRIVAK_FIELD(General, noWizard), "0", "", kReg, kReg},
    {"General", "sHotKey", BRIVAK_FIELD(General, sHotKey), "Ctrl+Alt+S", "Ctrl+Alt+S", kBoth, kBoth},
    {"General", "sHKid", BRIVAK_FIELD(General, SHKid), "83", "83", kBoth, kBoth},
    {"General", "sHKmod", BRIVAK_FIELD(General, sHKmod), "49152", "49152", kBoth, kBoth},
    {"General", "sHKvirt", BRIVAK_FIELD(General, sHKvirt), "83", "83", kBoth, kBoth},
    {"General", "hkCtrl", BRIVAK_FIELD(General, hkCtrl), "1", "1", kBoth, kBoth},
    {"General", "hkAlt", BRIVAK_FIELD(General, hkAlt), "1", "1", kBoth, kBoth},
    {"General", "hkShift", BRIVAK_FIELD(General, hkShift), "0", "0", kBoth, kBoth},
    {"General", "hkWin", BRIVAK_FIELD(General, hkWin), "0", "0", kBoth, kBoth},
    {"General", "hkHotKeyIndex", BRIVAK_FIELD(General, hkHotKeyIndex), "18", "18", kBoth, kBoth},
    {"General", "DeployFolder", BRIVAK_FIELD(General, DeployFolder), "", "", kBoth, kBoth},
    {"General", "UpdateURL", BRIVAK_FIELD(General, UpdateURL), "", "", kBoth, kBoth},
    {"General", "DeployPort", BRIVAK_FIELD(General, DeployPort), "873", "873", kBoth, kBoth},

    {"Security", "idleLock", BRIVAK_FIELD(Security, idleLock), "1", "1", kBoth, kBoth},
    {"Security", "reportSecurityEvents", BRIVAK_FIELD(Security, ReportSecurityEvents), "1", "1", kBoth,
     kBoth},
    {"Security", "reportPowerEvents", BRIVAK_FIELD(Security, ReportPowerEvents), "1", "1", kBoth, kBoth},
    {"Security", "lockTime", BRIVAK_FIELD(Security, lockTime), "300", "300", kBoth, kBoth},
    {"Security", "passwordHash", BRIVAK_FIELD(Security, passwordHash), "", "", kBoth, kBoth},
    {"Security", "lockCDdrive", BRIVAK_FIELD(Security, lockCDdrive), "1", "1", kBoth, kBoth},
    {"Security", "autoHide", BRIVAK_FIELD(Security, autoHide), "0", "0", kBoth, kBoth},
    {"Security", "multiUser", BRIVAK_FIELD(Security, MultiUser), "0", "0", kBoth, kBoth},
    {"Security", "UserChangeLayout", BRIVAK_FIELD(Security, UserChangeLayout), "0", "0", kBoth, kBoth},
    {"Security", "UserStandby", BRIVAK_FIELD(Security, UserStandby), "0", "0", kBoth, kBoth},
    {"Security", "UserViewMessages", BRIVAK_FIELD(Security, UserViewMessages), "0", "0", kBoth, kBoth},
    {"Security", "UserViewLogs", BRIVAK_FIELD(Security, UserViewLogs), "0", "0", kBoth, kBoth},
    {"Security", "UserChangePassword", BRIVAK_FIELD(Security, UserChangePass), "0", "0", kBoth, kBoth},
    {"Security", "UserExitBrivak", BRIVAK_FIELD(Security, UserExitBrivak), "0", "0", kBoth, kBoth},
    {"Security", "UserChangeSS", BRIVAK_FIELD(Security, UserChangeSS), "0", "0", kBoth, kBoth},
    {"Security", "UserSuspendNetwork", BRIVAK_FIELD(Security, UserSuspendNetwork), "0", "0", kBoth, kBoth},
    {"Security", "UserAccessHelp", BRIVAK_FIELD(Security, UserAccessHelp), "1", "1", kBoth, kBoth},
    {"Security", "UserChangeConsole", BRIVAK_FIELD(Security, UserChangeConsole), "0", "0", kBoth, kBoth},
    {"Security", "USBprompt", BRIVAK_FIELD(Security, USBprompt), "0", "0", kBoth, kBoth},
    {"Security", "MinimizeWindowsBeforeLock", BRIVAK_FIELD(Security, MinimizeWindowsBeforeLock), "0", "0",
     kBoth, kBoth},
    {"Security", "suspendNetwork", BRIVAK_FIELD(Security, suspendNetwork), "0", "0", kBoth, kBoth},
    {"Security", "PreventAutoPlay", BRIVAK_FIELD(Security, PreventAutoPlay), "1", "1", kBoth, kBoth},
    {"Security", "allowRemoteUnlocking", BRIVAK_FIELD(Security, AllowRemoteUnlocking), "0", "0", kBoth,
     kBoth},
    {"Security", "AllowedRemoteIPs", BRIVAK_FIELD(Security, AllowedRemoteIPs), kDefaultAllowedIPs,
     kDefaultAllowedIPs, kBoth, kBoth, Special::kMultiline},
    {"Security", "unlockMode", BRIVAK_FIELD(Security, unlockMode), "0", "0", kBoth, kBoth},
    {"Security", "StopTaskMgr", BRIVAK_FIELD(Security, StopTaskMgr), "0", "1", kBoth, kBoth},
    {"Security", "TaskMgrScanTime", BRIVAK_FIELD(Security, TaskMgrScanTime), "750", "750", kBoth, kBoth},
    {"Security", "RequirePasswordToExit", BRIVAK_FIELD(Security, RequirePasswordToExit), "0", "0", kBoth,
     kBoth},
    {"Security", "UseWinLockStartup", BRIVAK_FIELD(Security, UseWinLockStartup), "0", "0", kBoth, kBoth},
    {"Security", "OnlyAdminCanUnlockMaster", BRIVAK_FIELD(Security, OnlyAdminCanUnlockMaster), "0", "0",
     kBoth, kBoth},
    {"Security", "RefusePlainRemote", BRIVAK_FIELD(Security, RefusePlainRemote), "0", "0", kBoth, kBoth},
    {"Security", "MasterIP", BRIVAK_FIELD(Security, masterIP), "", "", kBoth, kBoth, Special::kMasterIP},

    {"ScreenSavers", "defaultSaver", BRIVAK_FIELD(ScreenSavers, defaultSaver), "", "", kBoth, kBoth},
    {"ScreenSavers", "loadSaverOnStartup", BRIVAK_FIELD(ScreenSavers, loadSaverOnStartup), "0", "1", kBoth,
     kBoth},
    {"ScreenSavers", "startupSaverDelay", BRIVAK_FIELD(ScreenSavers, startupSaverDelay), "30", "30", kBoth,
     kBoth},
    {"ScreenSavers", "runSaverOnIdle", BRIVAK_FIELD(ScreenSavers, runSaverOnIdle), "1", "1", kBoth, kBoth},
    {"ScreenSavers", "idleDelay", BRIVAK_FIELD(ScreenSavers, idleDelay), "180", "120", kBoth, kBoth},

    {"Logging", "DoLog", BRIVAK_FIELD(Logging, DoLog), "1", "1", kBoth, kBoth},
    {"Logging", "LogBrivakStart", BRIVAK_FIELD(Logging, LogBrivakStart), "1", "1", kBoth, kBoth},
    {"Logging", "LogBadPasswords", BRIVAK_FIELD(Logging, LogBadPasswords), "1", "1", kBoth, kBoth},
    {"Logging", "LogCDinsertion", BRIVAK_FIELD(Logging, LogCDinsertion), "1", "1", kBoth, kBoth},
    {"Logging", "LogLockUnlock", BRIVAK_FIELD(Logging, LogLockUnlock), "1", "1", kBoth, kNeither},
    {"Logging", "LogBrivakExit", BRIVAK_FIELD(Logging, LogBrivakExit), "1", "1", kBoth, kBoth},
    {"Logging", "LogUserWhoUnlocked", BRIVAK_FIELD(Logging, LogUserWhoUnlocked), "1", "1", kBoth, kBoth},

    {"Messages", "allowNotes", BRIVAK_FIELD(Messages, allowNotes), "1", "1", kBoth, kBoth},
    {"Messages", "takeName", BRIVAK_FIELD(Messages, takeName), "1", "1", kBoth, kBoth},
    {"Messages", "takeSubject", BRIVAK_FIELD(Messages, takeSubject), "1", "1", kBoth, kBoth},
    {"Messages", "takeEmail", BRIVAK_FIELD(Messages, takeEmail), "0", "0", kBoth, kBoth},
    {"Messages", "askName", BRIVAK_FIELD(Messages, askName), "1", "1", kBoth, kBoth},
    {"Messages", "askSubject", BRIVAK_FIELD(Messages, askSubject), "0", "0", kBoth, kBoth},
    {"Messages", "askEmail", BRIVAK_FIELD(Messages, askEmail), "0", "0", kBoth, kBoth},
    {"Messages", "reqName", BRIVAK_FIELD(Messages, reqName), "0", "0", kBoth, kBoth},
    {"Messages", "reqSubject", BRIVAK_FIELD(Messages, reqSubject), "0", "0", kBoth, kBoth},
    {"Messages", "reqEmail", BRIVAK_FIELD(Messages, reqEmail), "0", "0", kBoth, kBoth},
    {"Messages", "emailNotes", BRIVAK_FIELD(Messages, emailNotes), "0", "", kReg, kBoth,
     Special::kIniWritesBlank},
    {"Messages", "emailNotesAddress", BRIVAK_FIELD(Messages, emailNotesAddress), "", "", kReg, kBoth,
     Special::kIniWritesBlank},
    {"Messages", "DefaultAwayMessage", BRIVAK_FIELD(Messages, DefaultAwayMessage), kDefaultAwayMessage,
     kDefaultAwayMessage, kBoth, kBoth},
    {"Messages", "PromptForAwayMsg", BRIVAK_FIELD(Messages, promptForAwayMsg), "0", "0", kBoth, kBoth},
    {"Messages", "secsBeforeDefaultMsg", BRIVAK_FIELD(Messages, secsBeforeDefaultMsg), "10", "10", kBoth,
     kBoth},
    {"Messages", "awayMessages", BRIVAK_FIELD(Messages, awayMessages), kDefaultAwayMessages,
     kDefaultAwayMessages, kBoth, kBoth, Special::kAwayMessages},

    {"Advanced", "noBrowserScrollBars", BRIVAK_FIELD(Advanced, noBrowserScrollBars), "1", "1", kBoth, kBoth},
    {"Advanced", "noBrowserBorder", BRIVAK_FIELD(Advanced, noBrowserBorder), "1", "1", kBoth, kBoth},
    {"Advanced", "noBrowserSelect", BRIVAK_FIELD(Advanced, noBrowserSelect), "1", "1", kBoth, kBoth},
    {"Advanced", "disableNavSounds", BRIVAK_FIELD(Advanced, disableNavSounds), "0", "0", kBoth, kBoth},
    {"Advanced", "ScanForLayoutChanges", BRIVAK_FIELD(Advanced, ScanForLayoutFileChanges), "0", "0", kBoth,
     kBoth},
    {"Advanced", "screenSaverExit", BRIVAK_FIELD(Advanced, screenSaverExit), "0", "0", kBoth, kBoth},

    {"BrivakBar", "color", BRIVAK_FIELD(BrivakBar, color), "$00303030", "$00303030", kBoth, kBoth},
    {"BrivakBar", "statusFont", BRIVAK_FIELD(BrivakBar, statusFont), ",Tahoma,8,,clLime,1,",
     ",Tahoma,8,,clLime,1,", kBoth, kBoth},
    {"BrivakBar", "hideuntil", BRIVAK_FIELD(BrivakBar, hideuntil), "0", "0", kBoth, kBoth},
};

#undef BRIVAK_FIELD

// ---- Value forms ---------------------------------------------------------------------------------

int32_t ParseDefaultInt(std::string_view text) {
  // On empty or non-numeric text, from_chars leaves the value untouched, so such a default reads
  // as 0.
  int32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value, 10);
  return value;
}

// A decimal in 0..UINT32_MAX (an optional "+" first); nullopt for anything else, so that an
// out-of-range value reads as the default rather than wrapping.
std::optional<uint32_t> ParseUInt32(std::string_view text) {
  // The "+" is removed here because from_chars does not accept a sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Requiring a digit first rejects "", "-1" and leading blanks, none of which should be read as a
  // number.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // An out-of-range value such as "4294967296" sets ec, and trailing text such as "12x" leaves
  // `end` short. Both give nullopt.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsRelative(std::string_view path) {
  // Only a leading "/" marks a path as absolute; an empty path counts as relative.
  return path.empty() || path.front() != '/';
}

void RemoveAll(std::string& text, std::string_view part) {
  // An empty part would be found at every position, so it is returned unchanged.
  if (part.empty()) return;
  // After an erase, the search starts again at the same position, since the following text has
  // moved there.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

std::string RegistrySection(std::string_view section) {
  return std::string(kRegistryRoot) + "\\" + std::string(section);
}

// ---- Reading and writing one key -----------------------------------------------------------------

// Reads and writes the fields of one settings object with the derived values of its context.
class SettingsIO {
 public:
  SettingsIO(TBrivakSettings& settings, const SettingsContext& context)
      : settings_(settings), context_(context) {}

  void Read(const IniDocument& doc, const std::string& section, const StoredKey& item, Form form) {
    // The default depends on which form is read. The string branch picks its own default inside
    // ReadText.
    const std::string_view def = form == kReg ? item.regDefault : item.iniDefault;
    std::visit(
        [&](auto field) {
          using Ref = std::remove_reference_t<decltype(field(settings_))>;
          Ref& target = field(settings_);
          if constexpr (std::is_same_v<Ref, std::string>) {
            target = ReadText(doc, section, item, form);
          } else if constexpr (std::is_same_v<Ref, bool>) {
            // A bool's default is true only for the exact text "1".
            target = doc.ReadBool(section, item.key, def == "1");
          } else if constexpr (std::is_same_v<Ref, int32_t>) {
            target = doc.ReadInteger(section, item.key, ParseDefaultInt(def));
          } else {
            // The stored text is parsed strictly, and a missing or unparsable value falls back to
            // the row's default parsed the same way.
            const std::optional<std::string> raw = doc.Read(section, item.key);
            const std::optional<uint32_t> parsed = raw ? ParseUInt32(*raw) : std::nullopt;
            target = parsed ? *parsed : *ParseUInt32(def);
          }
        },
        item.field);
  }

  // Writes the key unless it is the away-message list during the end of a lock.
  void Write(IniDocument& doc, const std::string& section, const StoredKey& item, Form form,
             const std::vector<std::string>& myAwaymessages, bool shuttingdown) {
    // The key name can differ between reading and writing. RunOnStartUp, for example, is read
    // under that spelling and written as "RunOnStartup".
    const std::string_view key = item.writtenKey.empty() ? item.key : item.writtenKey;
    if (item.special == Special::kAwayMessages) {
      // The away-message list is written from the caller's list, not from the field, and is left
      // as stored while `shuttingdown` is set.
      if (!shuttingdown) doc.Write(section, key, EscapeMultiline(AwayMessagesText(myAwaymessages)));
      return;
    }
    // Only the INI form blanks these rows. The registry form writes their real values.
    const bool blank = form == kIni && item.special == Special::kIniWritesBlank;
    std::visit(
        [&](auto field) {
          using Ref = std::remove_reference_t<decltype(field(settings_))>;
          const Ref& value = field(settings_);
          if constexpr (std::is_same_v<Ref, std::string>) {
            doc.Write(section, key, blank ? std::string() : WrittenText(value, item, form));
          } else if constexpr (std::is_same_v<Ref, bool>) {
            doc.WriteBool(section, key, blank ? false : value);
          } else {
            // Both integer kinds are widened to long long, so a uint32 value above INT32_MAX keeps
            // its value.
            doc.WriteInteger(section, key, static_cast<long long>(value));
          }
        },
        item.field);
  }

 private:
  std::string ReadText(const IniDocument& doc, const std::string& section, const StoredKey& item,
                       Form form) const {
    const std::optional<std::string> raw = doc.Read(section, item.key);
    switch (item.special) {
      case Special::kMultiline:
      case Special::kAwayMessages:
        // Multi-line values are stored escaped and unescaped here. A missing key takes the default
        // text, which is already unescaped.
        return raw ? UnescapeMultiline(*raw) : std::string(form == kReg ? item.regDefault : item.iniDefault);
      case Special::kMasterIP:
        // A missing MasterIP defaults to theLocalIP from the context, not to a fixed text.
        return raw ? *raw : context_.theLocalIP;
      case Special::kLayoutFile:
        // In the registry form, a stored value is taken as it is. Only the default gets appData in
        // front.
        if (form == kReg) return raw ? *raw : context_.appData + kDefaultLayoutFile;
        {
          // Only a relative value is below appData; an absolute one is kept as it is.
          std::string value = raw ? *raw : std::string(kDefaultLayoutFile);
          // A relative INI value such as "layouts/slf/a.slf" becomes appData +
          // "layouts/slf/a.slf", while "/x/a.slf" is kept as it is.
          return IsRelative(value) ? context_.appData + value : value;
        }
      default:
        return raw ? *raw : std::string(form == kReg ? item.regDefault : item.iniDefault);
    }
  }

  std::string WrittenText(const std::string& value, const StoredKey& item, Form form) const {
    // Multi-line text is escaped in both forms; ReadText undoes this with UnescapeMultiline.
    if (item.special == Special::kMultiline) return EscapeMultiline(value);
    if (item.special == Special::kLayoutFile && form == kIni) {
      // Kept relative to appData (which LoadINI puts back) and free of the program folder.
      std::string text = value;
      const std::string& appData = context_.appData;
      // With appData "A/", the value "A/layouts/a.slf" is written as "layouts/a.slf", which
      // LoadINI turns back into the full path. An empty appData strips nothing.
      if (!appData.empty() && text.starts_with(appData)) text.erase(0, appData.size());
      // Every occurrence of appPath is then removed, not only a leading one.
      RemoveAll(text, context_.appPath);
      return text;
    }
    return value;
  }

  TBrivakSettings& settings_;
  const SettingsContext& context_;
};

void CompleteDefaultSaver(ScreenSaverSettings& screenSavers, const SettingsContext& context) {
  // Runs after both kinds of load, so an empty defaultSaver, whether stored or defaulted, becomes
  // SysDir + "/scrnsave.scr".
  if (screenSavers.defaultSaver.empty()) screenSavers.defaultSaver = context.SysDir + "/scrnsave.scr";
}

}  // namespace

// ---- TBrivakSettings -----------------------------------------------------------------------------

TBrivakSettings::TBrivakSettings(SettingsContext context) : context_(std::move(context)) {}

std::string TBrivakSettings::SettingsFile() const {
  // The INI form lives in the program folder; its presence is what ChooseSettingsStore uses to
  // select INI mode.
  return context_.appPath + kSettingsFileName;
}

std::string TBrivakSettings::DataImportFile() const {
  // The same file name in the data folder holds the prepared settings that may be imported.
  return context_.appData + kSettingsFileName;
}

bool TBrivakSettings::Load() {
  context_.log.Debug("BrivakSettings.Load");
  // A single snapshot serves every row, so the rows can be read in any order.
  const IniDocument doc = context_.registry.Snapshot();
  // A registry without the "firstRun" marker counts as a first run. Save sets the marker to false.
  const bool firstRun = doc.ReadBool(RegistrySection("Settings"), "firstRun", true);
  SettingsIO io(*this, context_);
  for (const StoredKey& item : kKeys) {
    // Only rows that the registry form reads are filled; the others keep their current values.
    if (item.readBy & kReg) io.Read(doc, RegistrySection(item.section), item, kReg);
  }
  CompleteDefaultSaver(ScreenSavers, context_);
  context_.log.Mem("Settings Loaded.");
  return firstRun;
}

void TBrivakSettings::LoadINI() {
  LoadINI(SettingsFile());
}

void TBrivakSettings::LoadINI(const std::string& file) {
  context_.log.Debug("BrivakSettings.LoadINI");
  const IniDocument doc = IniFile(context_.files, file).Load();
  // The import flag is read from [Deployment] before the rows. ChooseSettingsStore and
  // ImportFromDataFolder depend on it.
  importINI = doc.ReadBool("Deployment", "importINI", false);
  SettingsIO io(*this, context_);
  for (const StoredKey& item : kKeys) {
    // Section names are used bare in the INI form. Rows read only by the registry, such as the
    // kIniWritesBlank ones, keep their values.
    if (item.readBy & kIni) io.Read(doc, std::string(item.section), item, kIni);
  }
  CompleteDefaultSaver(ScreenSavers, context_);
  context_.log.Debug("Settings Loaded (INI)");
}

void TBrivakSettings::Save(const std::vector<std::string>& myAwaymessages, bool shuttingdown) {
  context_.log.Debug("BrivakSettings.Save");
  context_.log.Debug("BrivakSettings.Save (1)");
  // DecodeHotKey(General) runs before any row is written, so the hot-key fields are written as it
  // leaves them.
  DecodeHotKey(General);
  context_.log.Debug("BrivakSettings.Save (2)");

  SettingsIO io(*this, context_);
  const auto writeSections = [&](IniDocument& doc, std::initializer_list<std::string_view> sections) {
    for (std::string_view section : sections) {
      for (const StoredKey& item : kKeys) {
        if (item.section == section && (item.writtenBy & kReg)) {
          io.Write(doc, RegistrySection(section), item, kReg, myAwaymessages, shuttingdown);
        }
      }
    }
  };
  const auto writeDefaultValues = [](IniDocument& doc, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) doc.Write(RegistrySection(key), kDefaultValueName, "");
  };
  // Everything is written inside one Modify call, in this order: the firstRun marker, three
  // sections, empty default values for Startup, Messages and Logging, four more sections, and
  // finally Appearance and Camera.
  context_.registry.Modify([&](IniDocument& doc) {
    doc.WriteBool(RegistrySection("Settings"), "firstRun", false);
    writeSections(doc, {"General", "Security", "ScreenSavers"});
    writeDefaultValues(doc, {"Startup", "Messages", "Logging"});
    writeSections(doc, {"Logging", "Messages", "Advanced", "BrivakBar"});
    writeDefaultValues(doc, {"Appearance", "Camera"});
  });

  context_.log.Debug("BrivakSettings.Save (4)");
  context_.log.Debug("BrivakSettings.Save (5)");
  context_.log.Debug("settings saved");
}

void TBrivakSettings::SaveINI(const std::vector<std::string>& myAwaymessages, bool shuttingdown) {
  context_.log.Debug("BrivakSettings.SaveINI");

  // The INI form is always written to the program-folder file, whichever file it was loaded from.
  IniFile iniLink(context_.files, SettingsFile(),
                  IniFile::Options{.privateFile = true, .processLock = false});
  iniLink.Modify([&](IniDocument& doc) { WriteIniForm(doc, myAwaymessages, shuttingdown); });

  context_.log.Debug("Settings Saved.");
}

void TBrivakSettings::WriteIniForm(IniDocument& doc, const std::vector<std::string>& myAwaymessages,
                                   bool shuttingdown) {
  // As in Save, DecodeHotKey(General) runs before the rows are written.
  DecodeHotKey(General);
  SettingsIO io(*this, context_);
  // The import flag is written first, so the prepared file carries it in [Deployment].
  doc.WriteBool("Deployment", "importINI", importINI);
  for (const StoredKey& item : kKeys) {
    // MasterIP goes out before every other row. Its Security section is therefore started before
    // [General], and the later loop skips it.
    if (item.special == Special::kMasterIP) {
      io.Write(doc, std::string(item.section), item, kIni, myAwaymessages, shuttingdown);
    }
  }
  // The section order is fixed here. Within each section the rows follow table order, and only
  // rows the INI form writes are included.
  for (std::string_view section :
       {"General", "Security", "ScreenSavers", "Logging", "Messages", "Advanced", "BrivakBar"}) {
    for (const StoredKey& item : kKeys) {
      if (item.section == section && (item.writtenBy & kIni) && item.special != Special::kMasterIP) {
        io.Write(doc, std::string(section), item, kIni, myAwaymessages, shuttingdown);
      }
    }
  }
}

// ---- Away-message text ---------------------------------------------------------------------------

std::string AwayMessagesText(const std::vector<std::string>& myAwaymessages) {
  std::string text;
  // Every line, the last included, ends in CR LF. An empty list gives "".
  for (const std::string& line : myAwaymessages) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> SplitAwayMessages(const std::string& awayMessages) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Lines end at CR LF, LF or a lone CR, and a final break adds no empty line. "a\r\n\r\nb" gives
  // "a", "" and "b", so the result round-trips through AwayMessagesText.
  while (start < awayMessages.size()) {
    const size_t end = awayMessages.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(awayMessages.substr(start));
      break;
    }
    lines.push_back(awayMessages.substr(start, end - start));
    start = end + 1;
    // The LF of a CR LF pair is skipped here, so the pair counts as one break and not two.
    if (awayMessages[end] == '\r' && start < awayMessages.size() && awayMessages[start] == '\n') ++start;
  }
  return lines;
}

// ---- Start-up choice -----------------------------------------------------------------------------

namespace {

// Saves the loaded INI form into the registry form, then deletes `file`. Save first, delete
// afterwards: a failed save must not lose the only copy of the values. Returns the save's error.
std::string ImportIntoRegistry(TBrivakSettings& settings, const std::string& file) {
  // Cleared before the save so that a later SaveINI does not ask for the import again once it has
  // succeeded.
  settings.importINI = false;
  try {
    // The preset list is rebuilt from the loaded field, and `shuttingdown` is false, so the away
    // messages reach the registry too.
    settings.Save(SplitAwayMessages(settings.Messages.awayMessages), false);
  } catch (const std::exception& e) {
    settings.importINI = true;  // a later SaveINI keeps asking for the import
    return e.what();
  }
  std::error_code ignored;
  // A failure to remove the file is ignored and does not throw.
  std::filesystem::remove(file, ignored);  // a file left behind is imported again next start
  return {};
}

// The prepared settings in the data folder. A failed save keeps the file for the next start, and
// this run goes on with the prepared values.
SettingsStoreChoice ImportFromDataFolder(TBrivakSettings& settings) {
  SettingsStoreChoice choice;
  const std::string file = settings.DataImportFile();
  // This first load only checks the flag. On the import path, LoadINI then reads the same file
  // again in full.
  if (!IniFile(settings.Files(), file).Load().ReadBool("Deployment", "importINI", false)) {
    choice.firstRun = settings.Load();  // prepared settings that do not ask for the import stay unread
    return choice;
  }
  settings.LoadINI(file);
  // On the import path the registry form is never read, so firstRun comes from
  // SettingsStoreChoice's own initial value.
  choice.importError = ImportIntoRegistry(settings, file);
  return choice;
}

}  // namespace

SettingsStoreChoice ChooseSettingsStore(TBrivakSettings& settings) {
  SettingsStoreChoice choice;
  // Cleared so that only a loaded INI form can set it.
  settings.importINI = false;
  const std::string file = settings.SettingsFile();
  // INI mode is chosen by the presence of the settings file in the program folder alone; the
  // data-folder file is checked only when it is absent.
  choice.INI_MODE = settings.Files().IsFile(file);
  if (!choice.INI_MODE) {
    if (settings.Files().IsFile(settings.DataImportFile())) return ImportFromDataFolder(settings);
    choice.firstRun = settings.Load();
    return choice;
  }
  settings.LoadINI();
  // Without the import flag, the program keeps working from the INI file.
  if (!settings.importINI) return choice;
  choice.importError = ImportIntoRegistry(settings, file);
  // A successful import has removed the INI file, so the run switches to the registry form. A
  // failed one stays in INI mode with the loaded values, and importError says why.
  if (choice.importError.empty()) choice.INI_MODE = false;
  return choice;
}

}  // namespace brivak::core
