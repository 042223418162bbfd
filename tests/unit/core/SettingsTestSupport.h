// The settings tests' own description of every stored key (written from the key table of the
// settings store, not generated from the code), and a fixture with a temporary program folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fake/MemoryRegistryStore.h"
#include "proj/core/settings/BrivakSettings.h"
#include "unit/common/RecordingLogSink.h"
#include "unit/core/LogTestSupport.h"
#include "support/Disk.h"

namespace brivak::core::settingstest {

// Each Text overload turns one field type into the text the table holds, so every getter's result
// can be compared as a string with regDefault and iniValue.
inline std::string Text(const std::string& v) { return v; }
// A bool becomes "1" or "0", the same form the table uses for every flag row.
inline std::string Text(bool v) { return v ? "1" : "0"; }
// Signed values keep their minus sign, so the -45 that Scramble puts into lockTime becomes "-45".
inline std::string Text(int32_t v) { return std::to_string(v); }
// Unsigned values print in full even above the int32_t maximum, so 4000000000 stays "4000000000"
// and does not turn negative.
inline std::string Text(uint32_t v) { return std::to_string(v); }

// Placeholders in default texts: {appData}, {ip}, {sys}.
struct KeyRow {
  // The section name matches the groups Save and SaveINI write, such as "General" or "Security".
  std::string section;
  // The stored key name can differ from the C++ field it maps to, for example "DefaultToConsole"
  // reads defaultToMemo and "ScanForLayoutChanges" reads ScanForLayoutFileChanges, so this table
  // is the only link between the two.
  std::string key;  // as written
  // Reads the field for this key from a settings object and returns it through Text, so rows of
  // different types can sit in one vector.
  std::function<std::string(const TBrivakSettings&)> get;
  // May hold placeholders that Expand replaces before comparison, for example "{ip}" becomes kIp.
  std::string regDefault;  // after Load from an empty registry form
  // Can differ from regDefault: ShowSysInfoPanel is "1" here against "0" there, and idleDelay is
  // "180" against "120".
  std::string iniValue;    // after LoadINI from an empty settings.ini (fresh value when not read)
  // Any mix of the two letters; an empty string, as for WeatherMap and LogLockUnlock, marks a key
  // that neither Save nor SaveINI writes.
  std::string writers;     // "R" Save, "I" SaveINI
};

// Builds a captureless lambda that reads s.record.field, and overload resolution on the field's
// type picks the matching Text.
#define G(record, field) [](const TBrivakSettings& s) { return Text(s.record.field); }

// Two patterns joined by CRLF with no trailing separator, used as both the registry and INI
// default for AllowedRemoteIPs.
inline const std::string kAllowed = "192.168.1.*\r\n192.168.0.22*";
// Four name=text presets, each ending in CRLF, including the last one.
inline const std::string kPresets =
    "Lunch=Gone To Lunch\r\nGone for day=I'm gone for the day.\r\nMeeting=In a meeting\r\n"
    "Invisible=Im invisible bitches!\r\n";
// Default for DefaultAwayMessage in both forms.
inline const std::string kAway =
    "I'm not here right now... but leave a message with Brivak and I'll get back to you";

// In the table's order, which is also the order Save writes within each section.
inline const std::vector<KeyRow>& Keys() {
  // A function-local static, so the vector is built once on the first call and the returned
  // reference stays valid for the rest of the run.
  static const std::vector<KeyRow> rows = {
      {"General", "Latitude", G(General, Latitude), "", "", "R"},
      {"General", "Longitude", G(General, Longitude), "", "", "R"},
      {"General", "City", G(General, city), "", "", "R"},
      {"General", "State", G(General, state), "", "", "R"},
      {"General", "RunOnStartup", G(General, RunOnStartup), "0", "0", "RI"},
      {"General", "CheckForUpdates", G(General, CheckForUpdates), "0", "0", "RI"},
      {"General", "WantsBetas", G(General, WantsBetas), "0", "0", "RI"},
      {"General", "HideStartupConsole", G(General, HideStartupConsole), "0", "0", "RI"},
      {"General", "HideBrivakBar", G(General, HideBrivakBar), "0", "0", "RI"},
      {"General", "HideBrivakBarOnMinimize", G(General, HideBrivakBarOnMinimize), "0", "0", "RI"},
      {"General", "LayoutMode", G(General, LayoutMode), "1", "1", "RI"},
      {"General", "LayoutFile", G(General, LayoutFile), "{appData}layouts/html/bluegeneric.html",
       "{appData}layouts/html/bluegeneric.html", "RI"},
      {"General", "WeatherMap", G(General, WeatherMap), "", "", ""},
      {"General", "StartupMode", G(General, StartupMode), "1", "1", "RI"},
      {"General", "ShowSysInfoPanel", G(General, showSysInfoPanel), "1", "0", "R"},
      {"General", "DefaultToConsole", G(General, defaultToMemo), "0", "0", "R"},
      {"General", "AlwaysUseCodeEditor", G(General, alwaysUseCodeEditor), "0", "0", "R"},
      {"General", "NoWizard", G(General, noWizard), "0", "0", "R"},
      {"General", "sHotKey", G(General, sHotKey), "Ctrl+Alt+S", "Ctrl+Alt+S", "RI"},
      {"General", "sHKid", G(General, SHKid), "83", "83", "RI"},
      {"General", "sHKmod", G(General, sHKmod), "49152", "49152", "RI"},
      {"General", "sHKvirt", G(General, sHKvirt), "83", "83", "RI"},
      {"General", "hkCtrl", G(General, hkCtrl), "1", "1", "RI"},
      {"General", "hkAlt", G(General, hkAlt), "1", "1", "RI"},
      {"General", "hkShift", G(General, hkShift), "0", "0", "RI"},
      {"General", "hkWin", G(General, hkWin), "0", "0", "RI"},
      {"General", "hkHotKeyIndex", G(General, hkHotKeyIndex), "18", "18", "RI"},
      {"General", "DeployFolder", G(General, DeployFolder), "", "", "RI"},
      {"General", "UpdateURL", G(General, UpdateURL), "", "", "RI"},
      {"General", "DeployPort", G(General, DeployPort), "873", "873", "RI"},
      {"Security", "idleLock", G(Security, idleLock), "1", "1", "RI"},
      {"Security", "reportSecurityEvents", G(Security, ReportSecurityEvents), "1", "1", "RI"},
      {"Security", "reportPowerEvents", G(Security, ReportPowerEvents), "1", "1", "RI"},
      {"Security", "lockTime", G(Security, lockTime), "300", "300", "RI"},
      {"Security", "passwordHash", G(Security, passwordHash), "", "", "RI"},
      {"Security", "lockCDdrive", G(Security, lockCDdrive), "1", "1", "RI"},
      {"Security", "autoHide", G(Security, autoHide), "0", "0", "RI"},
      {"Security", "multiUser", G(Security, MultiUser), "0", "0", "RI"},
      {"Security", "UserChangeLayout", G(Security, UserChangeLayout), "0", "0", "RI"},
      {"Security", "UserStandby", G(Security, UserStandby), "0", "0", "RI"},
      {"Security", "UserViewMessages", G(Security, UserViewMessages), "0", "0", "RI"},
      {"Security", "UserViewLogs", G(Security, UserViewLogs), "0", "0", "RI"},
      {"Security", "UserChangePassword", G(Security, UserChangePass), "0", "0", "RI"},
      {"Security", "UserExitBrivak", G(Security, UserExitBrivak), "0", "0", "RI"},
      {"Security", "UserChangeSS", G(Security, UserChangeSS), "0", "0", "RI"},
      {"Security", "UserSuspendNetwork", G(Security, UserSuspendNetwork), "0", "0", "RI"},
      {"Security", "UserAccessHelp", G(Security, UserAccessHelp), "1", "1", "RI"},
      {"Security", "UserChangeConsole", G(Security, UserChangeConsole), "0", "0", "RI"},
      {"Security", "USBprompt", G(Security, USBprompt), "0", "0", "RI"},
      {"Security", "MinimizeWindowsBeforeLock", G(Security, MinimizeWindowsBeforeLock), "0", "0", "RI"},
      {"Security", "suspendNetwork", G(Security, suspendNetwork), "0", "0", "RI"},
      {"Security", "PreventAutoPlay", G(Security, PreventAutoPlay), "1", "1", "RI"},
      {"Security", "allowRemoteUnlocking", G(Security, AllowRemoteUnlocking), "0", "0", "RI"},
      {"Security", "AllowedRemoteIPs", G(Security, AllowedRemoteIPs), kAllowed, kAllowed, "RI"},
      {"Security", "unlockMode", G(Security, unlockMode), "0", "0", "RI"},
      {"Security", "StopTaskMgr", G(Security, StopTaskMgr), "0", "1", "RI"},
      {"Security", "TaskMgrScanTime", G(Security, TaskMgrScanTime), "750", "750", "RI"},
      {"Security", "RequirePasswordToExit", G(Security, RequirePasswordToExit), "0", "0", "RI"},
      {"Security", "UseWinLockStartup", G(Security, UseWinLockStartup), "0", "0", "RI"},
      {"Security", "OnlyAdminCanUnlockMaster", G(Security, OnlyAdminCanUnlockMaster), "0", "0", "RI"},
      {"Security", "RefusePlainRemote", G(Security, RefusePlainRemote), "0", "0", "RI"},
      {"Security", "MasterIP", G(Security, masterIP), "{ip}", "{ip}", "RI"},
      {"ScreenSavers", "defaultSaver", G(ScreenSavers, defaultSaver), "{sys}/scrnsave.scr",
       "{sys}/scrnsave.scr", "RI"},
      {"ScreenSavers", "loadSaverOnStartup", G(ScreenSavers, loadSaverOnStartup), "0", "1", "RI"},
      {"ScreenSavers", "startupSaverDelay", G(ScreenSavers, startupSaverDelay), "30", "30", "RI"},
      {"ScreenSavers", "runSaverOnIdle", G(ScreenSavers, runSaverOnIdle), "1", "1", "RI"},
      {"ScreenSavers", "idleDelay", G(ScreenSavers, idleDelay), "180", "120", "RI"},
      {"Logging", "DoLog", G(Logging, DoLog), "1", "1", "RI"},
      {"Logging", "LogBrivakStart", G(Logging, LogBrivakStart), "1", "1", "RI"},
      {"Logging", "LogBadPasswords", G(Logging, LogBadPasswords), "1", "1", "RI"},
      {"Logging", "LogCDinsertion", G(Logging, LogCDinsertion), "1", "1", "RI"},
      {"Logging", "LogLockUnlock", G(Logging, LogLockUnlock), "1", "1", ""},
      {"Logging", "LogBrivakExit", G(Logging, LogBrivakExit), "1", "1", "RI"},
      {"Logging", "LogUserWhoUnlocked", G(Logging, LogUserWhoUnlocked), "1", "1", "RI"},
      {"Messages", "allowNotes", G(Messages, allowNotes), "1", "1", "RI"},
      {"Messages", "takeName", G(Messages, takeName), "1", "1", "RI"},
      {"Messages", "takeSubject", G(Messages, takeSubject), "1", "1", "RI"},
      {"Messages", "takeEmail", G(Messages, takeEmail), "0", "0", "RI"},
      {"Messages", "askName", G(Messages, askName), "1", "1", "RI"},
      {"Messages", "askSubject", G(Messages, askSubject), "0", "0", "RI"},
      {"Messages", "askEmail", G(Messages, askEmail), "0", "0", "RI"},
      {"Messages", "reqName", G(Messages, reqName), "0", "0", "RI"},
      {"Messages", "reqSubject", G(Messages, reqSubject), "0", "0", "RI"},
      {"Messages", "reqEmail", G(Messages, reqEmail), "0", "0", "RI"},
      {"Messages", "emailNotes", G(Messages, emailNotes), "0", "0", "RI"},
      {"Messages", "emailNotesAddress", G(Messages, emailNotesAddress), "", "", "RI"},
      {"Messages", "DefaultAwayMessage", G(Messages, DefaultAwayMessage), kAway, kAway, "RI"},
      {"Messages", "PromptForAwayMsg", G(Messages, promptForAwayMsg), "0", "0", "RI"},
      {"Messages", "secsBeforeDefaultMsg", G(Messages, secsBeforeDefaultMsg), "10", "10", "RI"},
      {"Messages", "awayMessages", G(Messages, awayMessages), kPresets, kPresets, "RI"},
      {"Advanced", "noBrowserScrollBars", G(Advanced, noBrowserScrollBars), "1", "1", "RI"},
      {"Advanced", "noBrowserBorder", G(Advanced, noBrowserBorder), "1", "1", "RI"},
      {"Advanced", "noBrowserSelect", G(Advanced, noBrowserSelect), "1", "1", "RI"},
      {"Advanced", "disableNavSounds", G(Advanced, disableNavSounds), "0", "0", "RI"},
      {"Advanced", "ScanForLayoutChanges", G(Advanced, ScanForLayoutFileChanges), "0", "0", "RI"},
      {"Advanced", "screenSaverExit", G(Advanced, screenSaverExit), "0", "0", "RI"},
      {"BrivakBar", "color", G(BrivakBar, color), "$00303030", "$00303030", "RI"},
      {"BrivakBar", "statusFont", G(BrivakBar, statusFont), ",Tahoma,8,,clLime,1,", ",Tahoma,8,,clLime,1,",
       "RI"},
      {"BrivakBar", "hideuntil", G(BrivakBar, hideuntil), "0", "0", "RI"},
  };
  // Callers get a shared read-only reference, so iterating the rows in order costs no copy.
  return rows;
}

#undef G

// Every field set away from both defaults (hotkey companions consistent with sHotKey).
inline void Scramble(TBrivakSettings& s, const std::string& appData) {
  // Scramble works through one section at a time through short local references; every value it
  // assigns differs from that field's regDefault and iniValue.
  GeneralSettings& g = s.General;
  g.Latitude = "52.1";
  g.Longitude = "-4.5";
  g.city = "Aber";
  g.state = "Ceredigion";
  // Chained assignment sets all six flags to true, against "0" in both default columns.
  g.RunOnStartup = g.CheckForUpdates = g.HideBrivakBar = g.HideBrivakBarOnMinimize = g.WantsBetas =
      g.HideStartupConsole = true;
  g.LayoutMode = 2;
  // Built from appData, so a test can compare it with the same path it joined itself.
  g.LayoutFile = appData + "layouts/slf/simple.ini";
  g.WeatherMap = "map.gif";
  // sHotKey and the numeric and flag fields below are all changed together away from the
  // Ctrl+Alt+S defaults.
  g.sHotKey = "Shift+Alt+Q";
  g.SHKid = 81;
  g.sHKmod = 5;
  g.sHKvirt = 81;
  g.hkCtrl = false;
  g.hkAlt = true;
  g.hkShift = true;
  g.hkWin = true;
  // 16 against the default of 18.
  g.hkHotKeyIndex = 16;
  g.StartupMode = 3;
  g.showSysInfoPanel = false;
  g.defaultToMemo = g.alwaysUseCodeEditor = g.noWizard = true;
  g.DeployFolder = "/srv/deploy/";
  // Includes a port in the URL, so text holding a colon and slashes has to come back unchanged.
  g.UpdateURL = "https://updates.example.org:8443";
  // 18730 against the default of 873.
  g.DeployPort = 18730;

  SecuritySettings& c = s.Security;
  // Differs from kIp, which is what the {ip} default expands to, so a value left at its default
  // cannot match this one.
  c.masterIP = "127.0.0.77";
  c.passwordHash = "a9644165c0f2e32161601551569ca460782fb56c";
  c.lockCDdrive = false;
  c.autoHide = c.MultiUser = c.suspendNetwork = true;
  c.PreventAutoPlay = false;
  c.AllowRemoteUnlocking = true;
  // Mixes a backslash into a pattern and ends with CRLF, unlike kAllowed, so both a separator at
  // the end and a literal backslash must come back as written.
  c.AllowedRemoteIPs = "127.0.0.*\r\n127.0.1.\\5*\r\n";
  // A negative lock time tests the signed path of Text.
  c.lockTime = -45;
  c.idleLock = c.ReportSecurityEvents = c.ReportPowerEvents = false;
  c.StopTaskMgr = true;
  // Above the largest int32_t value, 2147483647, so this field only matches if it keeps its full
  // unsigned range.
  c.TaskMgrScanTime = 4000000000u;
  c.unlockMode = 2;
  // All fourteen user permissions and related flags become true; UserAccessHelp is handled on its
  // own because its default is already "1".
  c.UserChangeLayout = c.UserStandby = c.UserViewMessages = c.UserViewLogs = c.UserChangeSS =
      c.UserChangePass = c.UserSuspendNetwork = c.UserChangeConsole = c.UserExitBrivak =
          c.USBprompt = c.MinimizeWindowsBeforeLock = c.RequirePasswordToExit =
              c.UseWinLockStartup = c.OnlyAdminCanUnlockMaster = true;
  c.UserAccessHelp = false;

  ScreenSaverSettings& v = s.ScreenSavers;
  // An absolute path that does not use {sys}, so it cannot be mistaken for the expanded default.
  v.defaultSaver = "/opt/savers/flying.scr";
  v.loadSaverOnStartup = true;
  v.startupSaverDelay = 45;
  v.runSaverOnIdle = false;
  v.idleDelay = 600;

  LoggingSettings& l = s.Logging;
  l.DoLog = l.LogBrivakStart = l.LogBadPasswords = l.LogCDinsertion = l.LogLockUnlock =
      l.LogBrivakExit = l.LogUserWhoUnlocked = false;
  // LogMessages and LogInput have no row in Keys, so no table check covers them.
  l.LogMessages = l.LogInput = true;

  MessageSettings& m = s.Messages;
  // These four default to "1", so they are cleared, while the rest of the section defaults to "0"
  // and is set below.
  m.takeName = m.takeSubject = m.askName = m.allowNotes = false;
  m.takeEmail = m.askSubject = m.askEmail = m.reqName = m.reqSubject = m.reqEmail = m.emailNotes = true;
  m.emailNotesAddress = "me@example.org";
  m.DefaultAwayMessage = "Back soon";
  m.promptForAwayMsg = true;
  m.secsBeforeDefaultMsg = 25;
  // Holds a backslash followed by n that is not a line break, next to real CRLF separators, so any
  // escaping of line breaks has to leave it as written.
  m.awayMessages = "Tea=Having tea\r\nPath=C:\\temp\\n is not a break\r\n";

  AdvancedSettings& a = s.Advanced;
  a.noBrowserScrollBars = a.noBrowserBorder = a.noBrowserSelect = false;
  a.disableNavSounds = a.ScanForLayoutFileChanges = a.screenSaverExit = true;

  // Same "$" hex colour form as the default "$00303030", with a different value.
  s.BrivakBar.color = "$00FF0000";
  // Same comma-separated field layout as the default font text, with every part changed.
  s.BrivakBar.statusFont = ",Arial,10,B,clRed,1,";
  s.BrivakBar.hideuntil = true;
}

// Gives each test a temporary folder holding "prog/" as appPath and "data/" as appData, an
// in-memory registry and a recording log.
class SettingsFixture : public ::testing::Test {
 protected:
  // The initializer list depends on declaration order: dir is declared before the three paths and
  // appPath before iniPath, so dir.Folder() and appPath are ready when used; reordering the
  // members would break this.
  SettingsFixture()
      : appPath(dir.Folder() + "prog/"), appData(dir.Folder() + "data/"), iniPath(appPath + "settings.ini") {
    // Both folders are created here, so LoadINI and SaveINI find appPath and settings.ini can be
    // written into it.
    std::filesystem::create_directories(appPath);
    std::filesystem::create_directories(appData);
  }

  // Every context names this fixture's registry and log with the same paths and the kIp and kSys
  // values, so settings built in the same test see the same registry.
  SettingsContext Context() {
    return SettingsContext{registry, brivak::test::Disk(), log, appPath, appData, kIp, kSys};
  }
  // Returns a fresh settings object for each call, which lets a test save with one object and load
  // the result into another.
  TBrivakSettings Make() { return TBrivakSettings(Context()); }

  // Replaces every placeholder in turn, {appData}, then {ip}, then {sys}; for example
  // "{appData}layouts/html/bluegeneric.html" becomes dir.Folder() +
  // "data/layouts/html/bluegeneric.html".
  std::string Expand(std::string text) const {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"{appData}", appData},
                                   {"{ip}", kIp},
                                   {"{sys}", kSys}}) {
      // The search restarts from the front after each replacement, so a replacement text must not
      // contain its own placeholder or the loop never ends.
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from)) {
        text.replace(at, from.size(), to);
      }
    }
    return text;
  }

  // Reads settings.ini from appPath and parses it, so a test can inspect exactly what SaveINI
  // wrote.
  IniDocument IniOnDisk() const { return IniDocument::Parse(logtest::ReadFile(iniPath)); }

  // A fixed address that the {ip} placeholder expands to.
  static inline const std::string kIp = "127.0.0.42";
  // A fixed system folder that the {sys} placeholder expands to, giving "/sys-folder/scrnsave.scr"
  // for the defaultSaver row.
  static inline const std::string kSys = "/sys-folder";

  // Declared first so it is built before the paths that read its folder.
  brivak::test::TempDir dir;
  platform::MemoryRegistryStore registry;
  test::RecordingLogSink log;
  // appPath and appData each end in "/", so table texts such as "{appData}layouts/..." join onto
  // them directly.
  std::string appPath, appData, iniPath;
};

}  // namespace brivak::core::settingstest
