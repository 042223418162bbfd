/*
 * File helpers for the remote commands: listing layout files, reading a text file with its line
 * ends made CRLF, parsing month/day/year dates, listing which days of a month have a log file, and
 * checking that a requested layout path resolves inside the data folder's layout folders. The
 * functions share no state and read the file system on each call; a failing directory walk yields
 * a shorter or empty list, while an unreadable existing file throws.
 */
#include "proj/core/remote/RemoteFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "proj/core/logs/LogFormat.h"

namespace fs = std::filesystem;

namespace brivak::core {

namespace {

// Reads 1..maxDigits decimal digits at `pos`; advances `pos`.
std::optional<int> ReadNumber(std::string_view text, std::size_t& pos, std::size_t minDigits,
                              std::size_t maxDigits) {
  // Takes at least minDigits and at most maxDigits digits: with 1..2, "123" reads 12 and leaves
  // pos on the 3, and no digits at all returns nullopt; pos stays past whatever was read even on
  // failure.
  std::size_t count = 0;
  int value = 0;
  while (pos < text.size() && count < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  if (count < minDigits) return std::nullopt;
  return value;
}

std::string LowerExtension(const fs::path& path) {
  // extension() keeps the dot, so "Plan.SLF" gives ".SLF" and then "slf"; a name without a dot
  // gives "".
  std::string ext = path.extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

std::vector<std::string> MatchingFiles(const std::string& folder,
                                       const std::function<bool(const std::string& extension)>& accept) {
  std::vector<std::string> names;
  std::error_code ec;
  // Any iteration error ends the walk quietly, so a missing folder gives an empty list; entries
  // that are not regular files are skipped, and names come back sorted bytewise.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    if (accept(LowerExtension(it->path()))) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

void AppendListing(std::string& out, const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) out.append(folder).append(name).append("\r\n");
}

// "stem" itself or "stem" followed by one more character: what the file search makes of "*.stem?".
bool StemOrOneMore(const std::string& ext, std::string_view stem) {
  // With stem "htm", "htm" and "html" pass, while "htmlx" and "ht" do not.
  return ext.starts_with(stem) && ext.size() <= stem.size() + 1;
}

// True when `inner` equals `outer` or lies below it (both canonical).
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  auto i = inner.begin();
  // Inner running out before outer does means it is shorter than the folder and so not inside it.
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // trailing separator of the folder
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadLinesCrLf(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in || fs::is_directory(path, ec)) {
    throw std::runtime_error("Cannot open file \"" + path + "\".");
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("Cannot read file \"" + path + "\".");
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t start = 0;
  // Each CR, LF or CRLF ends one line and a last line without one still gets CRLF: "a\nb\r\nc"
  // becomes "a\r\nb\r\nc\r\n", and an empty file gives an empty string.
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    out.append(text, start, end - start).append("\r\n");
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  return out;
}

std::string FileToString(const std::string& path) {
  std::optional<std::string> text = ReadLinesCrLf(path);
  return text ? *text : std::string("file not found");
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::optional<platform::LocalTime> ParseShortDate(std::string_view text) {
  std::size_t pos = 0;
  const std::optional<int> month = ReadNumber(text, pos, 1, 2);
  if (!month || pos >= text.size() || text[pos] != '/') return std::nullopt;
  ++pos;
  const std::optional<int> day = ReadNumber(text, pos, 1, 2);
  if (!day || pos >= text.size() || text[pos] != '/') return std::nullopt;
  ++pos;
  const std::optional<int> year = ReadNumber(text, pos, 4, 4);
  // The year must be exactly four digits and end the text, so "2/29/2024" parses while "2/29/2023"
  // fails the day check; fields other than year, month and day keep their defaults.
  if (!year || pos != text.size()) return std::nullopt;
  if (*year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month)) {
    return std::nullopt;
  }
  platform::LocalTime t;
  t.year = *year;
  t.month = *month;
  t.day = *day;
  return t;
}

std::string LogsGetMonthInfo(std::string_view date, const std::string& logsFolder) {
  const std::optional<platform::LocalTime> parsed = ParseShortDate(date);
  if (!parsed) throw std::runtime_error("'" + std::string(date) + "' is not a valid date");
  std::string folder = logsFolder;
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  std::string out = "<loglist>";
  platform::LocalTime day = *parsed;
  // Day numbers with an existing day file are listed ascending, each followed by a comma: days 3
  // and 15 give "<loglist>3,15,</loglist>"; the date's own day only picks the month.
  for (int d = 1; d <= DaysInMonth(day.year, day.month); ++d) {
    day.day = d;
    std::error_code ec;
    if (fs::exists(folder + DayFileName(day), ec)) out.append(std::to_string(d)).append(",");
  }
  return out + "</loglist>";
}

std::string LayoutList(const std::string& appData) {
  const std::string slf = appData + "layouts/slf/";
  const std::string html = appData + "layouts/html/";
  std::string out;
  // Three groups in this order, each sorted on its own: slf files, then htm-style, then php-style,
  // each line being the folder path, the file name and CRLF.
  AppendListing(out, slf, MatchingFiles(slf, [](const std::string& e) { return e == "slf"; }));
  AppendListing(out, html, MatchingFiles(html, [](const std::string& e) { return StemOrOneMore(e, "htm"); }));
  AppendListing(out, html, MatchingFiles(html, [](const std::string& e) { return StemOrOneMore(e, "php"); }));
  return out;
}

std::optional<std::string> ConfineLayoutPath(std::string_view requested, const std::string& appData) {
  if (requested.empty() || appData.empty()) return std::nullopt;
  const fs::path path{std::string(requested)};
  // Relative paths and any ".." part are refused before resolving; weakly_canonical then follows
  // symlinks, so a link that points outside the layout folders is judged by its target.
  if (!path.is_absolute()) return std::nullopt;
  for (const fs::path& part : path) {
    if (part == "..") return std::nullopt;
  }
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec || !fs::is_regular_file(resolved, ec)) return std::nullopt;
  for (const char* sub : {"layouts/slf", "layouts/html"}) {
    const fs::path folder = fs::weakly_canonical(fs::path(appData) / sub, ec);
    if (ec) continue;
    // The folder itself is excluded, and the resolved path is what is returned, so the caller
    // opens the file that was checked.
    if (IsWithin(resolved, folder) && resolved != folder) return resolved.string();
  }
  return std::nullopt;
}

}  // namespace brivak::core
