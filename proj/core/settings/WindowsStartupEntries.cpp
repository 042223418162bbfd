/*
 * Works out which Run and RunOnce values, companion entry and scheduled task each StartupMode
 * leaves behind, and builds the task's XML definition. PlanWindowsStartup only fills a
 * WindowsStartupPlan; the caller applies its removals, then its writes and flags. StartupTaskXml
 * fills the user and program into fixed task text, escaping both with XmlEscape.
 */
#include "proj/core/settings/WindowsStartupEntries.h"

namespace brivak::core {

namespace {

// Replaces the five XML-special characters with entity references so a value can sit inside
// element text, e.g. "a&b" becomes "a&amp;b"; every other byte, non-ASCII ones included, is copied
// as it is.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

WindowsStartupPlan PlanWindowsStartup(int startupMode, const std::string& programPath,
                                      bool startedFromRunOnce) {
  WindowsStartupPlan plan;
  // The same four removals are listed for every mode, so changing the mode never leaves an earlier
  // mode's entry behind.
  plan.remove = {{kRunKey, kCompanionValueName, {}},
                 {kRunKey, kRunValueName, {}},
                 {kRunKey, kLauncherValueName, {}},
                 {kRunOnceKey, kRunValueName, {}}};
  switch (startupMode) {
    case 1:
      // The path goes in without quotes: "C:\x\brivak3.exe" gives the data "C:\x\brivak3.exe
      // -runkey".
      plan.write.push_back({kRunKey, kRunValueName, programPath + " -runkey"});
      break;
    case 2:
      // A process already started through RunOnce with "-ro" does not queue itself again, but the
      // companion flag is set either way.
      if (!startedFromRunOnce) plan.write.push_back({kRunOnceKey, kRunValueName, programPath + " -ro"});
      plan.companion = true;
      break;
    case 3:
      // Mode 3 writes no registry value; only the flag is set, and the caller creates the task.
      plan.task = true;
      break;
    // Modes 0, 4 and any other value keep only the removals.
    default:
      break;
  }
  return plan;
}

std::string StartupTaskXml(std::string_view userId, std::string_view programPath) {
  const std::string lines[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">",
      "  <RegistrationInfo>",
      "    <Date>2015-01-27T18:30:34</Date>",
      "    <Author>Morvane</Author>",
      "  </RegistrationInfo>",
      "  <Triggers>",
      "    <LogonTrigger>",
      "      <StartBoundary>2015-01-27T18:30:00</StartBoundary>",
      "      <Enabled>true</Enabled>",
      "    </LogonTrigger>",
      "  </Triggers>",
      "  <Principals>",
      "    <Principal id=\"Author\">",
      "      <UserId>" + XmlEscape(userId) + "</UserId>",
      "      <LogonType>InteractiveToken</LogonType>",
      "      <RunLevel>HighestAvailable</RunLevel>",
      "    </Principal>",
      "  </Principals>",
      "  <Settings>",
      "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>",
      "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
      "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>",
      "    <AllowHardTerminate>true</AllowHardTerminate>",
      "    <StartWhenAvailable>false</StartWhenAvailable>",
      "    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>",
      "    <IdleSettings>",
      "      <StopOnIdleEnd>true</StopOnIdleEnd>",
      "      <RestartOnIdle>false</RestartOnIdle>",
      "    </IdleSettings>",
      "    <AllowStartOnDemand>true</AllowStartOnDemand>",
      "    <Enabled>true</Enabled>",
      "    <Hidden>false</Hidden>",
      "    <RunOnlyIfIdle>false</RunOnlyIfIdle>",
      "    <WakeToRun>false</WakeToRun>",
      "    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>",
      "    <Priority>5</Priority>",
      "  </Settings>",
      "  <Actions Context=\"Author\">",
      "    <Exec>",
      "      <Command>" + XmlEscape(programPath) + "</Command>",
      "      <Arguments>-showdebug</Arguments>",
      "    </Exec>",
      "  </Actions>",
      "</Task>",
  };
  std::string xml;
  // Every line, the last one included, ends in CR LF, so the text ends with a line break.
  for (const std::string& line : lines) xml += line + "\r\n";
  return xml;
}

}  // namespace brivak::core
