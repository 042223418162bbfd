/*
 * Maps StartupMode to a kind of start-up entry and builds the text of each kind. The autostart
 * kind is a desktop entry and the user-unit kind is a systemd unit; both run programPath followed
 * by kRunKeyArgument. Each format has its own quoting function for the program path. Only modes 0,
 * 1 and 3 yield an entry; StartupModeDescription gives the log text for any mode.
 */
#include "proj/core/settings/StartupEntries.h"

namespace brivak::core {

StartupEntryKind StartupEntryFor(int startupMode) {
  switch (startupMode) {
    case 0:
      return StartupEntryKind::kHiddenEntry;
    case 1:
      return StartupEntryKind::kAutostart;
    case 3:
      return StartupEntryKind::kUserUnit;
    default:
      return StartupEntryKind::kNone;
  }
}

std::string StartupModeDescription(int startupMode) {
  switch (StartupEntryFor(startupMode)) {
    case StartupEntryKind::kHiddenEntry:
      return "StartupMode 0: not started at log-on; the autostart entry is written hidden";
    case StartupEntryKind::kAutostart:
      return "StartupMode 1: started at log-on by the autostart entry";
    case StartupEntryKind::kUserUnit:
      return "StartupMode 3: started at log-on by the systemd user unit " + std::string(kUserUnitName);
    case StartupEntryKind::kNone:
      break;
  }
  // Mode 2 maps to kNone like any unknown mode, but it gets its own text; -1 gives "StartupMode
  // -1: no start-up entry written".
  if (startupMode == 2)
    return "StartupMode 2: started locked at log-on by the package's autostart entry of the initialization "
           "phase; no entry of the user's written";
  return "StartupMode " + std::to_string(startupMode) + ": no start-up entry written";
}

std::string DesktopEntryQuote(std::string_view argument) {
  // First the quoting rule of the Exec key, then the escapes of a string value.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A percent sign is doubled so that it is not read as a field code.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  // The Exec value is also a string value, so each backslash is doubled again. Example: a\b
  // becomes "a\\b" after the first pass and "a\\\\b" after this one.
  for (char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\r':
        value += "\\r";
        break;
      case '\t':
        value += "\\t";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string AutostartEntryText(const std::string& programPath, bool hidden) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Brivak 3\n"
      "Comment=Locks this workstation while you are away\n"
      "Exec=" +
      DesktopEntryQuote(programPath) + " " + kRunKeyArgument +
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=" +
      (hidden ? "false" : "true") + "\n";
  // A hidden entry is turned off twice: by X-GNOME-Autostart-enabled=false and by Hidden=true.
  if (hidden) text += "Hidden=true\n";
  return text;
}

std::string SystemdQuote(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // The backslash and the double quote take a backslash, % and $ are doubled so that they are
    // not expanded, and a newline is written as \n. Example: /opt/my$app becomes "/opt/my$$app".
    switch (c) {
      case '\\':
      case '"':
        quoted += '\\';
        quoted += c;
        break;
      case '%':
        quoted += "%%";
        break;
      case '$':
        quoted += "$$";
        break;
      case '\n':
        quoted += "\\n";
        break;
      default:
        quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::string UserUnitText(const std::string& programPath) {
  // The unit starts after kUserUnitTarget, is stopped with it through PartOf, and is pulled in by
  // it through WantedBy; with Restart=no an exit of the program is final.
  return std::string(
             "[Unit]\n"
             "Description=Brivak 3 workstation locker\n"
             "PartOf=") +
         kUserUnitTarget +
         "\n"
         "After=" +
         kUserUnitTarget +
         "\n"
         "\n"
         "[Service]\n"
         "ExecStart=" +
         SystemdQuote(programPath) + " " + kRunKeyArgument +
         "\n"
         "Restart=no\n"
         "\n"
         "[Install]\n"
         "WantedBy=" +
         kUserUnitTarget + "\n";
}

}  // namespace brivak::core
