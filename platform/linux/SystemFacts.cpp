/*
 * Parses the texts of /proc, /sys and /etc files into the figures that LinuxSystemInfo reports.
 * The parsers are functions over string_views, so they can run on recorded texts. Shared helpers
 * split lines, trim blanks, read unsigned numbers and find "key: value" entries. Most parsers take
 * the first matching entry and fall back to zero, empty or a fixed default. CpuLoadMeter is the
 * one stateful part: it keeps the previous /proc/stat counters under a mutex and turns the
 * difference between two readings into a load percentage.
 */
#include "platform/linux/SystemFacts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace brivak::platform {
namespace {

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Calls `line` for each line of `text`.
template <typename F>
void ForEachLine(std::string_view text, F&& line) {
  // A trailing newline ends the loop without an empty last call, so "a\nb\n" gives "a" and "b"; an
  // empty text gives no call.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    line(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

std::optional<std::uint64_t> ToUnsigned(std::string_view text) {
  text = Trim(text);
  std::uint64_t value = 0;
  // from_chars needs a leading digit and stops at the first non-digit. So "12 kB" gives 12, while
  // "-3", an empty text and values above 2^64-1 give nullopt.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// "key<blanks>: value" lines (cpuinfo, meminfo); the value of the first line whose key is `key`.
std::optional<std::string_view> ColonValue(std::string_view text, std::string_view key) {
  std::optional<std::string_view> found;
  ForEachLine(text, [&](std::string_view line) {
    if (found) return;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    // Blanks around the key are trimmed, which matches cpuinfo's tab-padded keys such as "model
    // name\t: ...". Later lines with the same key are ignored.
    if (Trim(line.substr(0, colon)) == key) found = Trim(line.substr(colon + 1));
  });
  return found;
}

// Subtracts but stops at zero instead of wrapping.
std::uint64_t Saturating(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

}  // namespace

MemoryFigures ParseMemInfo(std::string_view procMeminfo) {
  // meminfo values are in kB (kibibytes), whatever the unit text says.
  const auto kib = [&](std::string_view key) -> std::optional<std::uint64_t> {
    const std::optional<std::string_view> value = ColonValue(procMeminfo, key);
    if (!value) return std::nullopt;
    std::string_view digits = *value;
    // Only the first word is the number: "16318540 kB" gives 16318540 × 1024 bytes.
    digits = digits.substr(0, digits.find(' '));
    const std::optional<std::uint64_t> number = ToUnsigned(digits);
    if (!number) return std::nullopt;
    return *number * 1024;
  };
  MemoryFigures m;
  m.totalPhysical = kib("MemTotal").value_or(0);
  if (const std::optional<std::uint64_t> available = kib("MemAvailable")) {
    m.freePhysical = *available;
  } else {
    m.freePhysical = kib("MemFree").value_or(0) + kib("Buffers").value_or(0) + kib("Cached").value_or(0);
  }
  // Clamping free to total keeps the used figure below from wrapping.
  m.freePhysical = std::min(m.freePhysical, m.totalPhysical);
  m.totalSwap = kib("SwapTotal").value_or(0);
  m.freeSwap = std::min(kib("SwapFree").value_or(0), m.totalSwap);
  m.totalVirtual = m.totalPhysical + m.totalSwap;
  m.freeVirtual = m.freePhysical + m.freeSwap;
  // Without CommitLimit, the page file is physical plus swap. Its free part is the limit minus
  // Committed_AS, floored at zero since the commitment can exceed the limit.
  m.totalPageFile = kib("CommitLimit").value_or(m.totalVirtual);
  m.freePageFile = Saturating(m.totalPageFile, kib("Committed_AS").value_or(0));
  // Example: a total of 16 GiB with 4 GiB free gives 12/16 = 75. A zero total leaves memoryLoad as
  // initialized.
  if (m.totalPhysical > 0) {
    const double used = static_cast<double>(m.totalPhysical - m.freePhysical);
    m.memoryLoad = static_cast<int>(std::lround(used * 100.0 / static_cast<double>(m.totalPhysical)));
  }
  return m;
}

std::string CpuModelName(std::string_view procCpuinfo) {
  // Keys are tried in this order across the whole text, and an empty value moves on to the next
  // key.
  for (std::string_view key : {"model name", "Processor", "Hardware", "cpu model"}) {
    const std::optional<std::string_view> value = ColonValue(procCpuinfo, key);
    if (value && !value->empty()) return std::string(*value);
  }
  return {};
}

int CpuInfoMHz(std::string_view procCpuinfo) {
  const std::optional<std::string_view> value = ColonValue(procCpuinfo, "cpu MHz");
  if (!value) return 0;
  const std::string text(*value);
  char* end = nullptr;
  const double mhz = std::strtod(text.c_str(), &end);
  // Anything that is not a positive number up to 1e6 gives 0, NaN included since it fails mhz > 0.
  // "2893.437" rounds to 2893.
  if (end == text.c_str() || !(mhz > 0) || mhz > 1e6) return 0;
  return static_cast<int>(std::lround(mhz));
}

std::string OsReleaseName(std::string_view osRelease) {
  const auto field = [&](std::string_view key) -> std::optional<std::string> {
    std::optional<std::string> found;
    ForEachLine(osRelease, [&](std::string_view line) {
      line = Trim(line);
      // The key must begin the trimmed line and be followed directly by '=', so NAME matches
      // neither PRETTY_NAME=... nor NAME_X=.... An empty value is skipped, so a later line or the
      // fallback is used.
      if (found || line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
        return;
      std::string_view value = line.substr(key.size() + 1);
      std::string out;
      // In double quotes, a backslash keeps the next character as written; single quotes are
      // literal. A missing closing quote takes the rest of the line, and PRETTY_NAME="My \"OS\""
      // gives My "OS".
      if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        const char quote = value.front();
        value.remove_prefix(1);
        for (std::size_t i = 0; i < value.size() && value[i] != quote; ++i) {
          if (value[i] == '\\' && quote == '"' && i + 1 < value.size()) ++i;
          out += value[i];
        }
      } else {
        out = std::string(value);
      }
      if (!out.empty()) found = std::move(out);
    });
    return found;
  };
  if (std::optional<std::string> pretty = field("PRETTY_NAME")) return *pretty;
  if (std::optional<std::string> name = field("NAME")) return *name;
  return "Linux";
}

BatteryFigures BatteryFromSupplies(const std::vector<PowerSupply>& supplies) {
  BatteryFigures figures;
  const auto get = [](const PowerSupply& supply, const char* key) -> std::string {
    const auto it = supply.find(key);
    return it == supply.end() ? std::string() : it->second;
  };
  bool haveBattery = false;
  for (const PowerSupply& supply : supplies) {
    const std::string type = get(supply, "type");
    // An online flag that can be read is ORed in from each mains supply, so one online mains is
    // enough. Without any, onMains stays unset.
    if (type == "Mains") {
      if (const std::optional<std::uint64_t> online = ToUnsigned(get(supply, "online"))) {
        figures.onMains = figures.onMains.value_or(false) || *online != 0;
      }
      continue;
    }
    // Only the first battery that is present and reports a capacity is used; a missing present
    // file counts as present.
    if (type != "Battery" || haveBattery) continue;
    if (ToUnsigned(get(supply, "present")).value_or(1) == 0) continue;
    const std::optional<std::uint64_t> capacity = ToUnsigned(get(supply, "capacity"));
    if (!capacity) continue;
    haveBattery = true;
    figures.percent = static_cast<int>(std::min<std::uint64_t>(*capacity, 100));
    // Time left is given only for the exact status Discharging.
    if (get(supply, "status") != "Discharging") continue;
    // Time left: energy over power (µWh / µW) or charge over current (µAh / µA).
    for (const auto& [amount, rate] : {std::pair{"energy_now", "power_now"}, std::pair{"charge_now", "current_now"}}) {
      const std::optional<std::uint64_t> left = ToUnsigned(get(supply, amount));
      const std::optional<std::uint64_t> drain = ToUnsigned(get(supply, rate));
      if (left && drain && *drain > 0) {
        // Example: 30000000 µWh over 10000000 µW gives 10800 seconds. The energy pair is tried
        // first, a zero rate skips a pair, and the result is capped at 0xFFFFFFFE.
        const std::uint64_t seconds = *left * 3600 / *drain;
        figures.secondsLeft = static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, 0xFFFFFFFEu));
        break;
      }
    }
  }
  return figures;
}

std::optional<CpuTimes> ParseProcStat(std::string_view procStat) {
  std::optional<CpuTimes> times;
  ForEachLine(procStat, [&](std::string_view line) {
    // "cpu " with its space matches only the aggregate line, not cpu0 or cpu1.
    if (times || line.substr(0, 4) != "cpu ") return;
    line.remove_prefix(4);
    // user nice system idle iowait irq softirq steal [guest guest_nice]
    std::uint64_t field[8] = {};
    int count = 0;
    // At most 8 fields are read, leaving out guest and guest_nice. A token that is not a number
    // drops the line, and fewer than 4 fields give no reading.
    while (count < 8) {
      line = Trim(line);
      if (line.empty()) break;
      const std::size_t end = line.find(' ');
      const std::optional<std::uint64_t> value = ToUnsigned(line.substr(0, end));
      if (!value) return;
      field[count++] = *value;
      if (end == std::string_view::npos) break;
      line.remove_prefix(end);
    }
    if (count < 4) return;
    CpuTimes t;
    // Example: "cpu 100 0 50 800 50 0 0 0" gives idle 850 and total 1000.
    t.idle = field[3] + field[4];
    for (int i = 0; i < count; ++i) t.total += field[i];
    times = t;
  });
  return times;
}

std::optional<double> CpuLoadMeter::Take(std::optional<CpuTimes> now) {
  if (!now) return std::nullopt;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (now->total < previous_.total || now->idle < previous_.idle) previous_ = {};  // counters restarted
  const std::uint64_t total = now->total - previous_.total;
  // Idle is capped at total, so total - idle never wraps.
  const std::uint64_t idle = std::min(now->idle - previous_.idle, total);
  // Nothing is stored here, so the next reading is still measured against the same previous one.
  // Before any load has been computed, this gives nullopt.
  if (total == 0) return lastLoad_;
  previous_ = *now;
  // Example: from idle 850 of total 1000 to idle 1240 of total 1500, 390 idle of 500 ticks gives
  // 22.0.
  lastLoad_ = 100.0 * static_cast<double>(total - idle) / static_cast<double>(total);
  return lastLoad_;
}

namespace {

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

template <typename F>
void ForEachTextLine(std::string_view text, F f) {
  std::size_t start = 0;
  // The <= bound also visits a last line with no newline, and an empty piece after a trailing
  // newline, which the callers' word counts skip. Text from '#' on is cut.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    line = line.substr(0, line.find('#'));
    f(line);
    start = end + 1;
  }
}

}  // namespace

std::string DnsDomain(std::string_view hostName, std::string_view etcHosts, std::string_view resolvConf) {
  const std::size_t dot = hostName.find('.');
  // A dotted host name answers at once: box.example.net gives example.net.
  if (dot != std::string_view::npos) return std::string(hostName.substr(dot + 1));
  if (hostName.empty()) return {};
  const std::string prefix = std::string(hostName) + ".";
  std::string found;
  ForEachTextLine(etcHosts, [&](std::string_view line) {
    if (!found.empty()) return;
    const std::vector<std::string> words = Words(line);
    if (words.size() < 2) return;
    bool names = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i] == hostName || words[i].rfind(prefix, 0) == 0) names = true;
    }
    if (!names) return;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i].rfind(prefix, 0) == 0 && words[i].size() > prefix.size()) {
        found = words[i].substr(prefix.size());
        return;
      }
    }
  });
  if (!found.empty()) return found;
  std::string domain, search;
  ForEachTextLine(resolvConf, [&](std::string_view line) {
    const std::vector<std::string> words = Words(line);
    if (words.size() < 2) return;
    // A later domain line replaces an earlier one, but only the first word of the first search
    // line is kept; domain wins over search.
    if (words[0] == "domain") domain = words[1];
    if (words[0] == "search" && search.empty()) search = words[1];
  });
  return domain.empty() ? search : domain;
}

// Only trailing commas and spaces go, so "Build bot, ," gives "Build bot"; commas inside stay.
std::string GecosComment(std::string_view gecos) {
  while (!gecos.empty() && (gecos.back() == ',' || gecos.back() == ' ')) gecos.remove_suffix(1);
  return std::string(gecos);
}

}  // namespace brivak::platform
