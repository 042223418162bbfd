/*
 * Holds the options dialog's list logic: layout rows for a folder, screen savers read from an INI
 * file, and away-message presets kept as "name=text" lines. ListLayouts walks a folder tree,
 * filters names by extension and reuses ReadLayoutTitle from the layouts menu. The preset
 * functions all work on the same vector, always splitting a line at its first "=".
 */
#include "proj/core/layout/OptionsLists.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/IniFile.h"
#include "common/Stools.h"
#include "proj/core/layout/LayoutsMenu.h"

namespace brivak::core {

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A missing file reads as empty text, so ReadScreenSavers then returns no rows.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// appData is joined as is, so it must end in a separator: "C:/d/" gives "C:/d/layouts/html/".
std::string LayoutFolder(const std::string& appData, bool html) {
  return appData + (html ? "layouts/html/" : "layouts/slf/");
}

std::string HtmlTitle(std::string_view page) {
  const std::string lower = LowerCase(page);
  const auto open = lower.find("<title>");
  // Positions found in the lower-cased copy are used on the original, so this relies on LowerCase
  // keeping the length. For example, "<TITLE>Lock</Title>" gives start 7, close 11 and the title
  // "Lock"; a missing "</title>" gives the rest of the page.
  if (open == std::string::npos) return GetStuffBetween(page, "<title>", "</title>");
  const auto start = open + 7;
  const auto close = lower.find("</title>", start);
  return std::string(page.substr(start, close == std::string::npos ? std::string_view::npos : close - start));
}

std::vector<LayoutRow> ListLayouts(const std::string& folder, bool html) {
  std::vector<LayoutRow> rows;
  std::error_code ec;
  // With error_code, an unreadable root yields an empty list, and a failure partway through the
  // walk stops it while keeping the rows found so far.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    const std::string upper = UpperCase(name);
    const std::string path = it->path().generic_string();  // "/" separators on every system
    LayoutRow row{"", name, path};
    if (html) {
      if (!Contains(upper, ".HTM") && !Contains(upper, ".PHP") && !Contains(upper, ".MHT")) continue;
      if (Contains(name, "~")) continue;  // the lock's own substituted copies
    } else {
      if (!Contains(upper, ".INI") && !Contains(upper, ".SLF")) continue;
    }
    // Titles are read only after the filters, so skipped files are never opened.
    row.title = ReadLayoutTitle(path);
    rows.push_back(std::move(row));
  }
  // Paths are compared as bytes, so the order is case-sensitive ("B" sorts before "a").
  std::sort(rows.begin(), rows.end(), [](const LayoutRow& a, const LayoutRow& b) { return a.path < b.path; });
  return rows;
}

std::optional<std::size_t> LayoutRowToSelect(const std::vector<LayoutRow>& rows,
                                             const std::string& layoutFile) {
  // If nothing matches, row 0 is still selected, so the list always shows a selection when it has
  // rows.
  if (rows.empty()) return std::nullopt;
  const std::string wanted = LowerCase(layoutFile);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // For example, a layoutFile of "C:/L/A.htm" selects the row with path "c:/l/a.htm".
    if (LowerCase(rows[i].path) == wanted) return i;
  }
  return 0;
}

std::string RefuseLayoutName(std::string_view name) {
  if (name.empty()) return "Enter a file name.";
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    return "A layout name may not hold \"/\", \"\\\" or \"..\": the copy stays in the layout folder.";
  }
  return {};
}

std::vector<SaverRow> ReadScreenSavers(const std::string& file) {
  std::vector<SaverRow> rows;
  const IniDocument doc = IniDocument::Parse(ReadText(file));
  for (const std::string& key : doc.KeyNames("ScreenSavers")) {
    rows.push_back({key, doc.ReadString("ScreenSavers", key, "??")});
  }
  return rows;
}

void RemoveScreenSaver(platform::FileSystem& files, const std::string& file, const std::string& name) {
  IniFile(files, file).Modify([&](IniDocument& doc) { doc.EraseKey("ScreenSavers", name); });
}

std::string PresetName(const std::string& line) {
  const auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

// The text is everything after the first "=", so "a=b=c" has the name "a" and the text "b=c". A
// missing preset gives "", the same as an empty text.
std::string PresetText(const std::vector<std::string>& presets, const std::string& name) {
  for (const std::string& line : presets) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && line.substr(0, eq) == name) return line.substr(eq + 1);
  }
  return {};
}

void SetPresetText(std::vector<std::string>& presets, const std::string& name, const std::string& text) {
  for (auto it = presets.begin(); it != presets.end(); ++it) {
    const auto eq = it->find('=');
    if (eq == std::string::npos || it->substr(0, eq) != name) continue;
    if (text.empty()) {
      // The function returns straight after the erase, so the invalidated iterator is never used
      // again.
      presets.erase(it);
    } else {
      *it = name + "=" + text;
    }
    return;
  }
  if (!text.empty()) presets.push_back(name + "=" + text);
}

std::string AddPreset(std::vector<std::string>& presets, std::string name) {
  // With three presets, the new name is "myPreset3".
  if (name.empty()) name = "myPreset" + std::to_string(presets.size());
  presets.push_back(name + "=enter message here");
  return name;
}

bool PresetTextAcceptable(std::string_view text) {
  // Either "\r" or "\n" on its own is enough to refuse the text.
  return text.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace brivak::core
