/*
 * Turns the values gathered for one substitution into the ordered tag table and replaces the tags
 * in a page. HtmlTagTable formats each value once: clock formats, MiB, percentages, durations, and
 * HTML escaping of text. SwapHtmlTags then applies the rows in table order through
 * ReplaceAllNoCase, so each row sees the text the rows before it left. AddSystemFacts fills the
 * system part of HtmlTagValues beforehand.
 */
#include "proj/core/layout/HtmlTags.h"

#include <cmath>

#include "common/Stools.h"
#include "proj/core/layout/SlfClockFormat.h"

namespace brivak::core {
namespace {

// Memory figures are shown in whole units of 1024 × 1024 bytes.
constexpr unsigned long long kMiB = 1024ull * 1024ull;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Integer division truncates: 1,572,864 bytes (1.5 MiB) shows as "1".
std::string Mb(unsigned long long bytes) {
  return std::to_string(bytes / kMiB);
}

// A free figure above the total gives 0 instead of wrapping the unsigned subtraction.
unsigned long long Used(unsigned long long total, unsigned long long free) {
  return total > free ? total - free : 0;
}

// Negative durations show as zero.
std::string Duration(long long seconds) {
  return SecondsToTimeStr(seconds < 0 ? 0 : seconds);
}

}  // namespace

std::string ReplaceAllNoCase(std::string_view text, std::string_view tag, std::string_view value) {
  // An empty tag would match at every position, so the text comes back unchanged, as it also does
  // when the text is too short to hold the tag.
  if (tag.empty() || text.size() < tag.size()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool match = i + tag.size() <= text.size();
    // Only ASCII letters are folded. For example, tag "%TIME%" matches "%Time%" in "%Time% x",
    // which becomes the value followed by " x".
    for (std::size_t k = 0; match && k < tag.size(); ++k) match = Lower(text[i + k]) == Lower(tag[k]);
    if (match) {
      out.append(value);
      // Skipping past the tag in the input means the appended value is never searched, so a value
      // holding the same tag cannot loop.
      i += tag.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string PercentText(unsigned long long part, unsigned long long whole) {
  if (whole == 0) return "%";
  // For example, part 1 of whole 3 is 33.33, which rounds to 33 and gives "33%". Part 1 of whole
  // 1000 is 0.1, which rounds to 0 and gives "%".
  const long long rounded =
      std::llround(static_cast<long double>(part) * 100.0L / static_cast<long double>(whole));
  return rounded == 0 ? std::string("%") : std::to_string(rounded) + "%";
}

std::string MessageCountText(int count) {
  // For example, 0 gives "0 Messages", 1 gives "1 Message" and 2 gives "2 Messages".
  return std::to_string(count) + " Message" + (count == 1 ? "" : "s");
}

// Each field listed is overwritten; the other fields of `values` keep what they held.
void AddSystemFacts(HtmlTagValues& values, const platform::SystemInfo& system) {
  values.memory = system.Memory();
  values.battery = system.Battery();
  values.osName = system.OsName();
  values.osVersion = system.OsVersion();
  values.cpuType = system.ProcessorName();
  values.cpuMHz = system.ProcessorMHz();
  values.cpuLoad = platform::CpuLoadPercent(system);
  values.domainName = system.DomainName();
  values.comment = system.UserComment();
}

std::vector<HtmlTag> HtmlTagTable(const HtmlTagValues& v) {
  const platform::MemoryFigures& m = v.memory;
  const unsigned long long usedPhys = Used(m.totalPhysical, m.freePhysical);
  const unsigned long long usedVirt = Used(m.totalVirtual, m.freeVirtual);
  const unsigned long long usedPage = Used(m.totalPageFile, m.freePageFile);
  const unsigned long long usedSwap = Used(m.totalSwap, m.freeSwap);
  const std::string time = FormatSlfClock("h:nn:ss am/pm", v.now);
  const std::string date = FormatSlfClock("m/dd/yy", v.now);
  // Without a known lock start, the start tag shows the substitution time.
  const platform::LocalTime started = v.lockStart.value_or(v.now);
  // Unlike the other percentages, this one is a bare number with no "%", and it is 0 when there is
  // no swap total.
  const long long swapUsage =
      m.totalSwap == 0 ? 0 : std::llround(static_cast<long double>(usedSwap) * 100.0L / m.totalSwap);
  // Row order matters because the rows run in turn over the page, so a value that contains a later
  // row's tag gets that tag replaced too.
  return {
      {"%TIME%", time},
      {"%DATE%", date},
      {"%LONGDATE%", FormatSlfClock("mmmm d, yyyy", v.now)},
      {"%COMPUTERNAME%", HtmlEscape(v.computerName)},
      {"%AWAYMESSAGE%", HtmlEscape(v.awayMessage)},
      {"%BRIVAKSTART%",
       FormatSlfClock("h:nn:ss am/pm", started) + "   " + FormatSlfClock("m/dd/yy", started)},
      {"%BRIVAKUPTIME%", Duration(v.lockUptimeSeconds)},
      {"%SYSTEMUPTIME%", Duration(v.systemUptimeSeconds)},
      {"%INTERNALIP%", HtmlEscape(v.internalIP)},
      {"%BRIVAKSTATUS%", HtmlEscape(v.brivakStatus)},
      {"%IDLETIME%", Duration(v.idleSeconds)},
      {"%WINUSERNAME%", HtmlEscape(v.winUsername)},
      {"%BRIVAKVERSION%", "3.1"},
      {"%MASTERIP%", HtmlEscape(v.masterIP)},
      {"%TIMELOCKED%", Duration(v.timeLockedSeconds)},
      {"%BRIVAKDIR%", LocalPathToURL(v.appPath)},
      {"%CURLAYOUT%", LocalPathToURL(v.layoutFile)},
      {"%CURPAGEURL%", LocalPathToURL(v.pagePath)},
      {"%WORKGROUP%", HtmlEscape(v.workGroup)},
      {"%DOMAINNAME%", HtmlEscape(v.domainName)},
      {"%HOSTIP%", HtmlEscape(v.hostIP)},
      {"%COMMENT%", HtmlEscape(v.comment)},
      {"%BATTERYLIFEPERCENT%", std::to_string(v.battery.percent)},
      {"%BATTERYLIFETIME%", std::to_string(v.battery.secondsLeft)},
      {"%OsName%", HtmlEscape(v.osName)},
      {"%OsVersionCSD%", HtmlEscape(v.osVersion)},
      {"%IEversion%", HtmlEscape(v.engineVersion)},
      {"%CPUTYPE%", HtmlEscape(v.cpuType)},
      {"%CPULOAD%", std::to_string(v.cpuLoad)},
      {"%CPUNORMFREQ%", std::to_string(v.cpuMHz)},
      {"%UsedPhysicalMemory%", Mb(usedPhys)},
      {"%TotalPhysicalMemory%", Mb(m.totalPhysical)},
      {"%FreePhysicalMemory%", Mb(m.freePhysical)},
      {"%pcntUsedPhysicalMemory%", PercentText(usedPhys, m.totalPhysical)},
      {"%UsedVirtualMemory%", Mb(usedVirt)},
      {"%pcntUsedVirtualMemory%", PercentText(usedVirt, m.totalVirtual)},
      {"%TotalVirtualMemory%", Mb(m.totalVirtual)},
      {"%FreeVirtualMemory%", Mb(m.freeVirtual)},
      {"%UsedPageFileMemory%", Mb(usedPage)},
      {"%pcntUsedPageFileMemory%", PercentText(usedPage, m.totalPageFile)},
      {"%TotalPageFileMemory%", Mb(m.totalPageFile)},
      {"%FreePageFileMemory%", Mb(m.freePageFile)},
      {"%SwapFileSize%", Mb(m.totalSwap)},
      {"%SwapFileUsage%", std::to_string(swapUsage)},
      {"%MemoryLoad%", std::to_string(m.memoryLoad)},
      {"%MESSAGECOUNT%", HtmlEscape(MessageCountText(v.messageCount))},
      {"%UNLOCKMESSAGE%", std::string(kUnlockMessageElement)},
  };
}

std::string SwapHtmlTags(std::string page, const HtmlTagValues& values) {
  for (const HtmlTag& row : HtmlTagTable(values)) {
    if (page.find('%') == std::string::npos) break;  // no tag can be left
    // Each pass builds a new string. Values go in exactly as formatted in the table, with no
    // further escaping here.
    page = ReplaceAllNoCase(page, row.tag, row.value);
  }
  return page;
}

}  // namespace brivak::core
