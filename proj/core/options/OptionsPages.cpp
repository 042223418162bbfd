/*
 * Builds the toolkit-free options description once. The FLAG, TEXT and NUMBER macros turn a
 * settings field into captureless accessor function pointers. Small factories (Check, Number,
 * Choice, Text, Custom) each fill an OptionItem of one kind, and wrappers (SameRow, Fallback,
 * WithNote) adjust a finished item. Describe lists the pages in tree order, which is not the order
 * of their page numbers. OptionsPages keeps the result in a function-local static that FindOption
 * and OfferedKeys both walk, so the item pointers handed out stay valid for the life of the
 * program.
 */
#include "proj/core/options/OptionsPages.h"

#include <algorithm>

namespace brivak::core {

namespace {

// The unary + converts the captureless lambda into the plain function pointer that OptionValue
// stores. The lambda returns a reference to the field, so one accessor serves both reading and
// writing the flag.
#define FLAG(record, field) +[](TBrivakSettings& s) -> bool& { return s.record.field; }
// Works like FLAG but for string fields; Text and Memo items use it.
#define TEXT(record, field) +[](TBrivakSettings& s) -> std::string& { return s.record.field; }
// Expands to two arguments, a getter and a setter, and so fills both accessor parameters of Number
// and Choice. The value travels as int and is cast back to `type` on write, e.g. NUMBER(Security,
// lockTime, int32_t).
#define NUMBER(record, field, type)                                           \
  +[](const TBrivakSettings& s) { return static_cast<int>(s.record.field); }, \
      +[](TBrivakSettings& s, int v) { s.record.field = static_cast<type>(v); }

// Each factory sets only the OptionValue accessor of its own kind and leaves the others null; an
// empty `group` places the item directly on the page.
OptionItem Check(std::string name, std::string caption, std::string key, bool& (*flag)(TBrivakSettings&),
                 std::string group = {}) {
  OptionItem item;
  item.kind = OptionKind::Check;
  item.name = std::move(name);
  item.caption = std::move(caption);
  item.key = std::move(key);
  item.group = std::move(group);
  item.value.flag = flag;
  return item;
}

// min, max and step bound the spin box, and suffix is the unit text shown after the value.
OptionItem Number(std::string name, std::string caption, std::string key, int min, int max, int step,
                  std::string suffix, int (*get)(const TBrivakSettings&), void (*set)(TBrivakSettings&, int),
                  std::string group = {}) {
  OptionItem item;
  item.kind = OptionKind::Number;
  item.name = std::move(name);
  item.caption = std::move(caption);
  item.key = std::move(key);
  item.group = std::move(group);
  item.min = min;
  item.max = max;
  item.step = step;
  item.suffix = std::move(suffix);
  item.value.number = get;
  item.value.setNumber = set;
  return item;
}

// The stored value is an index into `choices`; Fallback sets the entry shown when that index is
// out of range.
OptionItem Choice(std::string name, std::string caption, std::string key, std::vector<std::string> choices,
                  int (*get)(const TBrivakSettings&), void (*set)(TBrivakSettings&, int),
                  std::string group = {}) {
  OptionItem item;
  item.kind = OptionKind::Choice;
  item.name = std::move(name);
  item.caption = std::move(caption);
  item.key = std::move(key);
  item.group = std::move(group);
  item.choices = std::move(choices);
  item.value.number = get;
  item.value.setNumber = set;
  return item;
}

// Serves both Text and Memo items through `kind`; an empty `allowed` means any character may be
// typed.
OptionItem Text(OptionKind kind, std::string name, std::string caption, std::string key,
                std::string& (*text)(TBrivakSettings&), std::string allowed = {}, std::string group = {}) {
  OptionItem item;
  item.kind = kind;
  item.name = std::move(name);
  item.caption = std::move(caption);
  item.key = std::move(key);
  item.group = std::move(group);
  item.allowed = std::move(allowed);
  item.value.text = text;
  return item;
}

// A Custom item carries no accessor. The interface finds it by `name`, and `key` only says what it
// edits, which may be a list of keys or plain words.
OptionItem Custom(std::string name, std::string caption, std::string key, std::string group = {}) {
  OptionItem item;
  item.kind = OptionKind::Custom;
  item.name = std::move(name);
  item.caption = std::move(caption);
  item.key = std::move(key);
  item.group = std::move(group);
  return item;
}

// Takes the item by value and returns the changed copy, so it can wrap a factory call inline;
// Fallback and WithNote follow the same pattern.
OptionItem SameRow(OptionItem item) {
  item.sameRow = true;
  return item;
}

OptionItem Fallback(OptionItem item, int fallback) {
  item.fallback = fallback;
  return item;
}

OptionItem WithNote(OptionItem item, std::string note) {
  item.note = std::move(note);
  return item;
}

// Returns the choices "A" through "Z", where index 0 is A, so a hotkey index of 18 selects S.
std::vector<std::string> Letters() {
  std::vector<std::string> letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters.emplace_back(1, c);
  return letters;
}

// Digits, dots and the joker of the address patterns.
constexpr const char* kAddressCharacters = "0123456789.*";
// A host name or an address of either family.
constexpr const char* kHostCharacters = "0123456789.:-abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The first field of each page is its notebook number, which differs from its position here. For
// example, Layouts is number 1 but is pushed fourth.
std::vector<OptionsPage> Describe() {
  std::vector<OptionsPage> pages;
  // Group titles are kept in locals so that every item of a titled group carries exactly the same
  // string.
  const std::string hotkey = "Brivak Launch Hot&key:";
  // The four modifier check boxes and the key choice share one row of the hotkey group through
  // SameRow. 'S' - 'A' is 18, so an out-of-range stored index shows S. The startup-mode choice
  // falls back to index 1, "Start Brivak in the tray at log-on".
  pages.push_back(
      {0,
       "General",
       "General",
       {
           Check("chkCtrl", "C&trl", "[General] hkCtrl", FLAG(General, hkCtrl), hotkey),
           SameRow(Check("chkAlt", "&Alt", "[General] hkAlt", FLAG(General, hkAlt), hotkey)),
           SameRow(Check("chkShift", "Shi&ft", "[General] hkShift", FLAG(General, hkShift), hotkey)),
           SameRow(Check("chkWindows", "&Windows", "[General] hkWin", FLAG(General, hkWin), hotkey)),
           SameRow(Fallback(Choice("cboKey", "&Key:", "[General] hkHotKeyIndex", Letters(),
                                   NUMBER(General, hkHotKeyIndex, int32_t), hotkey),
                            'S' - 'A')),
           Custom("lblHotkey", "", ""),
           Custom("cboUpdates", "Check for Updates: ", "[General] CheckForUpdates, [General] WantsBetas"),
           Text(OptionKind::Text, "edtUpdateURL", "Update server:", "[General] UpdateURL",
                TEXT(General, UpdateURL)),
           Fallback(
               Choice("cboStartupMode", "Startu&p Mode: ", "[General] StartupMode",
                      {"Do not start Brivak at log-on", "Start Brivak in the tray at log-on",
                       "Start Brivak locked at log-on", "Start Brivak in the tray at log-on (user service)"},
                      NUMBER(General, StartupMode, int32_t)),
               1),
           Check("chkIdleLock", "Enable automatic lockdown after", "[Security] idleLock",
                 FLAG(Security, idleLock), "Lock on Idle:"),
           SameRow(Number("spinLockTime", "", "[Security] lockTime", 10, 86400, 60,
                          " seconds of no mouse or keyboard activity", NUMBER(Security, lockTime, int32_t),
                          "Lock on Idle:")),
           Check("chkHideStartupConsole", "Do not show startup status console",
                 "[General] HideStartupConsole", FLAG(General, HideStartupConsole)),
       }});
  // The unlock-method Custom item names [Security] multiUser, the same key that the Accounts
  // page's multi-user check box edits.
  pages.push_back(
      {2,
       "Security",
       "Security",
       {
           Custom("cboUnlockMechanism", "Unlock method:", "[Security] multiUser"),
           Check("chkAutoHide", "Hide non-Brivak and Popup windows", "[Security] autoHide",
                 FLAG(Security, autoHide)),
           Check("chkStopTaskMgr", "Stop Task Manager", "[Security] StopTaskMgr",
                 FLAG(Security, StopTaskMgr)),
           SameRow(Number(
               "spinTaskMgrScanTime", "scan for it every ", "[Security] TaskMgrScanTime", 0, 3000, 100, " ms",
               +[](const TBrivakSettings& s) {
                 // The stored unsigned value is clamped to the spin box maximum before it is
                 // converted to int, so a stored 5000 is shown as 3000. The setter writes the
                 // chosen value back as it is.
                 return static_cast<int>(std::min<uint32_t>(s.Security.TaskMgrScanTime, 3000));
               },
               +[](TBrivakSettings& s, int v) { s.Security.TaskMgrScanTime = static_cast<uint32_t>(v); })),
           Check("chkRequirePasswordToExit", "Require Password to Exit Brivak",
                 "[Security] RequirePasswordToExit", FLAG(Security, RequirePasswordToExit)),
           Check("chkUseWinLockStartup", "Lock the desktop session as well on lock",
                 "[Security] UseWinLockStartup", FLAG(Security, UseWinLockStartup)),
           Check("chkOnlyAdminCanUnlockMaster", "Only Admin can unlock Master IP",
                 "[Security] OnlyAdminCanUnlockMaster", FLAG(Security, OnlyAdminCanUnlockMaster)),
       }});
  // The nine permission check boxes sit in this group two to a row, with the second of each pair
  // marked SameRow; the ninth, Exit Brivak, stands alone.
  const std::string rights = "User (Unlock) permissions";
  pages.push_back(
      {3,
       "Accounts",
       "Accounts",
       {
           Check("chkMultiUser", "Enable &Multi-User mode (require both username and password)",
                 "[Security] multiUser", FLAG(Security, MultiUser)),
           Custom("usersLV", "", "the user list (userlist.dat)"),
           Check("chkUserChangeLayout", "Change &Layout", "[Security] UserChangeLayout",
                 FLAG(Security, UserChangeLayout), rights),
           SameRow(Check("chkUserStandby", "&Standby/Hibernate", "[Security] UserStandby",
                         FLAG(Security, UserStandby), rights)),
           Check("chkUserViewMessages", "&View Messages", "[Security] UserViewMessages",
                 FLAG(Security, UserViewMessages), rights),
           SameRow(Check("chkUserViewLogs", "View &Logs", "[Security] UserViewLogs",
                         FLAG(Security, UserViewLogs), rights)),
           Check("chkUserChangeSS", "Change &Screensavers", "[Security] UserChangeSS",
                 FLAG(Security, UserChangeSS), rights),
           SameRow(Check("chkUserSuspendNetwork", "Suspend Network", "[Security] UserSuspendNetwork",
                         FLAG(Security, UserSuspendNetwork), rights)),
           Check("chkUserChangeConsole", "Change MiniBrowser/Console", "[Security] UserChangeConsole",
                 FLAG(Security, UserChangeConsole), rights),
           SameRow(Check("chkUserAccessHelp", "Access Help File", "[Security] UserAccessHelp",
                         FLAG(Security, UserAccessHelp), rights)),
           Check("chkUserExitBrivak", "Exit Brivak", "[Security] UserExitBrivak",
                 FLAG(Security, UserExitBrivak), rights),
       }});
  // The Layouts page is a single Custom list whose key names two settings; OfferedKeys reports
  // both.
  pages.push_back(
      {1, "Layouts", "Layouts", {Custom("lvLayouts", "", "[General] LayoutMode, [General] LayoutFile")}});
  // The Network items are grouped under these two titles; the suspend-network check box has no
  // group.
  const std::string server = "Brivak HTTP Server";
  const std::string reporting = "Brivak Manager Reporting";
  // The allowed-address memo accepts the address characters plus ':' and the hex letters, so
  // addresses written with colons and hex digits can be typed as well as dotted ones with the *
  // joker.
  pages.push_back(
      {11,
       "Network",
       "Network",
       {
           Check("chkSuspendNetwork", "Suspend Network/Internet Access while locked",
                 "[Security] suspendNetwork", FLAG(Security, suspendNetwork)),
           Check("chkAllowRemoteHTTPunlocking", "Accept HTTP commands (lock/unlock) from remote Addresses",
                 "[Security] allowRemoteUnlocking", FLAG(Security, AllowRemoteUnlocking), server),
           WithNote(Text(OptionKind::Memo, "memAllowedRemoteIPs", "Allow remote requests from:",
                         "[Security] AllowedRemoteIPs", TEXT(Security, AllowedRemoteIPs),
                         std::string(kAddressCharacters) + ":abcdefABCDEF", server),
                    "Enter a partial or whole IP address, one per line.\nThe remote address will need to "
                    "provide authentication."),
           Custom("btnServerStatus", "View Server Status", "", server),
           WithNote(
               Check("chkRefusePlainRemote", "Refuse plain HTTP commands from other computers (TLS only)",
                     "[Security] RefusePlainRemote", FLAG(Security, RefusePlainRemote), server),
               "Managers that speak only plain HTTP are told why; this computer itself is not refused."),
           Custom("edtTlsFingerprint", "TLS fingerprint (SHA-256):", "", server),
           Check("chkReportSecurityEvents", "Report Security Events", "[Security] reportSecurityEvents",
                 FLAG(Security, ReportSecurityEvents), reporting),
           Check("chkReportPowerEvents", "Report Power Events", "[Security] reportPowerEvents",
                 FLAG(Security, ReportPowerEvents), reporting),
       }});
  // The seconds spinner has neither a group nor SameRow, so it sits on its own row below the
  // prompt check box.
  pages.push_back({4,
                   "Away Message",
                   "Away Message",
                   {
                       Text(OptionKind::Memo, "memDefaultAwayMessage",
                            "De&fault Away Message shown after automatic Brivak launch",
                            "[Messages] DefaultAwayMessage", TEXT(Messages, DefaultAwayMessage)),
                       Check("chkPromptAwayMsg", "&Prompt me for an Away Message on Brivak Start",
                             "[Messages] PromptForAwayMsg", FLAG(Messages, promptForAwayMsg)),
                       Number(
                           "spnSecsBeforeDefaultMsg", "Use default message if nothing entered within ",
                           "[Messages] secsBeforeDefaultMsg", 1, 999, 1, " seconds",
                           +[](const TBrivakSettings& s) {
                             // Clamped to 999 in the same way as the task-manager scan time, so a
                             // larger stored count is shown as the maximum.
                             return static_cast<int>(
                                 std::min<uint32_t>(s.Messages.secsBeforeDefaultMsg, 999));
                           },
                           +[](TBrivakSettings& s, int v) {
                             s.Messages.secsBeforeDefaultMsg = static_cast<uint32_t>(v);
                           }),
                       Custom("cboPresetMsgs", "Preset Messages", "[Messages] awayMessages"),
                   }});
  // The idle-delay spinner shares the row of the run-on-idle check box, and its range includes 0.
  pages.push_back({5,
                   "ScreenSavers",
                   "ScreenSavers",
                   {
                       Check("chkRunSaverOnIdle", "Ru&n Default Screen Saver within Brivak",
                             "[ScreenSavers] runSaverOnIdle", FLAG(ScreenSavers, runSaverOnIdle)),
                       SameRow(Number("spinSaverIdle", "after", "[ScreenSavers] idleDelay", 0, 99999, 1,
                                      " seconds of idle activity", NUMBER(ScreenSavers, idleDelay, int32_t))),
                       Check("chkRunSaverOnStartup", "Run Default ScreenSaver &Immediately on Brivak Startup",
                             "[ScreenSavers] loadSaverOnStartup", FLAG(ScreenSavers, loadSaverOnStartup)),
                       Custom("sslv", "Default ScreenSaver to use:", "[ScreenSavers] defaultSaver"),
                   }});
  // Each check box here maps to exactly one [Logging] flag, and none of them sits in a group.
  pages.push_back(
      {6,
       "Logging",
       "Logging",
       {
           Check("chkLogBadPassword", "Bad Password Attempts", "[Logging] LogBadPasswords",
                 FLAG(Logging, LogBadPasswords)),
           Check("chkLogCDinsertion", "CD or USB insertion", "[Logging] LogCDinsertion",
                 FLAG(Logging, LogCDinsertion)),
           Check("chkLogBrivakStart", "Brivak Start", "[Logging] LogBrivakStart",
                 FLAG(Logging, LogBrivakStart)),
           Check("chkLogBrivakExit", "Brivak Exit", "[Logging] LogBrivakExit", FLAG(Logging, LogBrivakExit)),
           Check("chkLogUnlockUsername", "Record Username of who unlocked Brivak",
                 "[Logging] LogUserWhoUnlocked", FLAG(Logging, LogUserWhoUnlocked)),
       }});
  // The same three fields appear under both titles; only the keys differ, ask* under the first
  // title and req* under the second.
  const std::string ask = "Ask visitor to leave a...";
  const std::string require = "REQUIRE visitor to leave a...";
  pages.push_back(
      {9,
       "Notes",
       "Notes",
       {
           Check("chkAskName", "Name", "[Messages] askName", FLAG(Messages, askName), ask),
           Check("chkAskSubject", "Subject", "[Messages] askSubject", FLAG(Messages, askSubject), ask),
           Check("chkAskEmail", "Email Address", "[Messages] askEmail", FLAG(Messages, askEmail), ask),
           Check("chkReqName", "Name", "[Messages] reqName", FLAG(Messages, reqName), require),
           Check("chkReqSubject", "Subject", "[Messages] reqSubject", FLAG(Messages, reqSubject), require),
           Check("chkReqEmail", "Email Address", "[Messages] reqEmail", FLAG(Messages, reqEmail), require),
       }});
  // Colour and font are Custom items. The notes under the two hide options tell the user how to
  // bring the bar back.
  pages.push_back(
      {12,
       "BrivakBar",
       "BrivakBar",
       {
           Custom("tbBrivakBarColor", "Background color:", "[BrivakBar] color"),
           Custom("cboBrivakBarFont", "Console &font:", "[BrivakBar] statusFont"),
           WithNote(Check("chkHideBrivakBar", "Minimize the BrivakBar on startup", "[General] HideBrivakBar",
                          FLAG(General, HideBrivakBar)),
                    "restore with the Windows key or triple right-click"),
           WithNote(Check("chkHideOnMinimize", "Always hide instead of minimizing",
                          "[General] HideBrivakBarOnMinimize", FLAG(General, HideBrivakBarOnMinimize)),
                    "restore with the Windows key"),
           Check("chkDefaultToConsole", "Show status console instead of Minibrowser by default",
                 "[General] DefaultToConsole", FLAG(General, defaultToMemo)),
           Check("chkShowSysInfoPanel", "Show System Info Panel", "[General] ShowSysInfoPanel",
                 FLAG(General, showSysInfoPanel)),
       }});
  // This page mixes keys from the [Advanced], [Security] and [General] sections; an item's section
  // comes from its key, not from the page it is on.
  pages.push_back(
      {10,
       "Advanced",
       "Advanced",
       {
           Check("chkHideBrowserScrollbars", "Hide Scrollbars in HTML mode", "[Advanced] noBrowserScrollBars",
                 FLAG(Advanced, noBrowserScrollBars)),
           Check("chkHideBrowserBorder", "Hide Border in HTML mode", "[Advanced] noBrowserBorder",
                 FLAG(Advanced, noBrowserBorder)),
           Check("chkHideBrowserSelection", "Prevent User from selecting items in HTML mode",
                 "[Advanced] noBrowserSelect", FLAG(Advanced, noBrowserSelect)),
           Check("chkScanForLayoutFileChanges", "Reload the layout when its file changes",
                 "[Advanced] ScanForLayoutChanges", FLAG(Advanced, ScanForLayoutFileChanges)),
           Check("chkMinimizeWindowsBeforeLock", "Minimize All Windows before Locking",
                 "[Security] MinimizeWindowsBeforeLock", FLAG(Security, MinimizeWindowsBeforeLock)),
           Check("chkScreenSaverExit", "ScreenSaver Mode: A simple mouse wiggle will unlock Brivak",
                 "[Advanced] screenSaverExit", FLAG(Advanced, screenSaverExit)),
           Check("chkUSBprompt", "Prompt to make Brivak disc on USB insertion", "[Security] USBprompt",
                 FLAG(Security, USBprompt)),
           Check("chkAlwaysUseCodeEditor", "Always use Code Editor when modifying layouts",
                 "[General] AlwaysUseCodeEditor", FLAG(General, alwaysUseCodeEditor)),
       }});
  // The master address field is limited to kHostCharacters. Both buttons have empty keys, so
  // OfferedKeys lists nothing for them.
  pages.push_back({7,
                   "Deployment",
                   "Deployment",
                   {
                       Text(OptionKind::Text, "edtMasterIP2", "Master IP:", "[Security] MasterIP",
                            TEXT(Security, masterIP), kHostCharacters),
                       Custom("btnMakeDeployFolder", "Deployment Folder", ""),
                       Custom("btnUSBexport", "Portability", ""),
                   }});
  return pages;
}

#undef FLAG
#undef TEXT
#undef NUMBER

}  // namespace

const std::vector<OptionsPage>& OptionsPages() {
  // A function-local static is initialised on the first call, and C++ makes that initialisation
  // thread-safe; after that every caller reads the same constant vector.
  static const std::vector<OptionsPage> pages = Describe();
  return pages;
}

// Searches every page in tree order and returns the first item with a matching name; the pointer
// refers into the static vector.
const OptionItem* FindOption(const std::string& name) {
  for (const OptionsPage& page : OptionsPages()) {
    for (const OptionItem& item : page.items) {
      if (item.name == name) return &item;
    }
  }
  return nullptr;
}

std::vector<std::string> OfferedKeys() {
  std::vector<std::string> keys;
  for (const OptionsPage& page : OptionsPages()) {
    for (const OptionItem& item : page.items) {
      // Empty keys, and Custom descriptions that are not keys such as "the user list
      // (userlist.dat)", are skipped by requiring a leading '['.
      if (item.key.empty() || item.key.front() != '[') continue;
      std::string::size_type start = 0;
      while (start < item.key.size()) {
        // Splits the key on ", ", so "[General] CheckForUpdates, [General] WantsBetas" yields two
        // keys; after each separator, start moves past both of its characters.
        const auto comma = item.key.find(", ", start);
        keys.push_back(
            item.key.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 2;
      }
    }
  }
  // Keys are not de-duplicated, so [Security] multiUser appears twice: once from the Security page
  // and once from Accounts.
  return keys;
}

}  // namespace brivak::core
