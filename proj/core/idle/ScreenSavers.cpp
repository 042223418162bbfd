/*
 * Derives saver display names from an XML label or a file name, filters folder entries, merges
 * found savers into the screensavers.dat text through IniDocument, and splits that text line by
 * line into menu entries. The idle saver rule is a pure function of one tick's input, and its
 * wasRunningLastTick output feeds the next tick's input. Nothing here reads or writes files;
 * callers pass the texts in and store the results.
 */
#include "proj/core/idle/ScreenSavers.h"

#include "common/IniFile.h"

namespace brivak::core {

namespace {

// The scan resumes after the inserted text, so a replacement that itself contains `from` is not
// matched again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string XmlSaverLabel(std::string_view xml) {
  const std::size_t element = xml.find("<screensaver");
  if (element == std::string_view::npos) return {};
  const std::size_t end = xml.find('>', element);
  // The search is limited to the opening tag up to its first '>', or to the rest of the text when
  // no '>' follows.
  const std::string_view tag =
      xml.substr(element, end == std::string_view::npos ? std::string_view::npos : end - element);
  const std::size_t attr = tag.find("_label=");
  // attr + 7 is the character right after "_label=". The value must begin with a quote exactly
  // there, so `_label = "x"` or an unquoted value gives an empty label.
  if (attr == std::string_view::npos || attr + 7 >= tag.size()) return {};
  const char quote = tag[attr + 7];
  if (quote != '"' && quote != '\'') return {};
  const std::size_t close = tag.find(quote, attr + 8);
  if (close == std::string_view::npos) return {};
  // For example, `_label="Fire &amp; Ice"` gives "Fire & Ice" once the entities below are decoded.
  std::string label(tag.substr(attr + 8, close - attr - 8));
  ReplaceAll(label, "&amp;", "&");
  ReplaceAll(label, "&quot;", "\"");
  ReplaceAll(label, "&apos;", "'");
  ReplaceAll(label, "&lt;", "<");
  ReplaceAll(label, "&gt;", ">");
  return label;
}

namespace {

std::string RenameSaver(std::string name) {
  // The removals leave their blanks, so "Cube Screen Saver" becomes "Cube  " with its blanks kept.
  ReplaceAll(name, "Screen Saver", "");
  ReplaceAll(name, "Screensaver", "");
  ReplaceAll(name, "Direct3D", "3D");
  // This runs after the Direct3D step, so "Direct3D 3D" first becomes "3D 3D" and then "3D".
  ReplaceAll(name, "3D 3D", "3D");
  return name;
}

}  // namespace

std::string SaverDisplayName(std::string_view fileName, std::string_view label) {
  if (fileName == kBlankSaverFile) return kBlankSaverName;
  return RenameSaver(std::string(label.empty() ? fileName : label));
}

std::string ScrDisplayName(std::string_view fileName, std::string_view description) {
  if (fileName == kBlankSaverFile) return kBlankSaverName;
  if (!description.empty()) return RenameSaver(std::string(description));
  // The last four characters are dropped as the extension: "Mystify.scr" gives "Mystify", and a
  // name of four characters or fewer gives an empty name.
  return RenameSaver(std::string(fileName.substr(0, fileName.size() > 4 ? fileName.size() - 4 : 0)));
}

bool IsScrFileName(std::string_view fileName) {
  return fileName.find(".scr") != std::string_view::npos;
}

bool IsHackFileName(std::string_view fileName) {
  // Empty names and hidden entries starting with "." are rejected too.
  return !fileName.empty() && fileName.front() != '.' && !fileName.starts_with("xscreensaver-");
}

std::string SaverFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsBlankSaver(std::string_view path) {
  return SaverFileName(path) == kBlankSaverFile;
}

std::string AddToScreenSaverList(std::string_view existing,
                                 const std::vector<std::pair<std::string, std::string>>& found) {
  // A found name that is already present has its path overwritten, and other keys stay as they
  // were.
  IniDocument doc = IniDocument::Parse(existing);
  for (const auto& [name, path] : found) doc.Write(kScreenSaversSection, name, path);
  return doc.Serialize();
}

std::vector<SaverMenuEntry> ScreenSaversIntoMenu(std::string_view text) {
  std::vector<std::string> lines;
  // The text is split on LF with one trailing CR dropped per line, so CR LF and LF files read
  // alike. A final newline adds no empty line.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  std::vector<SaverMenuEntry> entries;
  if (lines.empty()) return entries;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t eq = lines[i].find('=');
    if (eq == std::string::npos) continue;  // blank lines carry no saver
    const std::string caption = lines[i].substr(0, eq);
    std::string path = lines[i].substr(eq + 1);
    // With lines "A=1" and later "A=2", both entries are captioned "A" and carry path "1".
    for (std::size_t j = 1; j < i; ++j) {  // the first line with that caption wins
      if (lines[j].substr(0, lines[j].find('=')) == caption) {
        path = lines[j].substr(lines[j].find('=') + 1);
        break;
      }
    }
    // Numbering comes from the entries already added, so skipped blank lines leave no gaps:
    // "screensv0", "screensv1", and so on.
    entries.push_back({caption, path, "screensv" + std::to_string(entries.size())});
  }
  return entries;
}

IdleSaverStep IdleSaverRule(const IdleSaverInput& in) {
  IdleSaverStep step;
  // For example, idleDelay 180 gives 180000 ms. A negative delay counts as reached at once, and 0
  // is reached on every tick.
  const std::int64_t limit = in.idleDelay * 1000;
  const bool reached = limit < 0 || in.appIdleMs >= static_cast<std::uint64_t>(limit);
  if (reached && !in.saverRunning) {
    step.thresholdMet = true;
    // The saver starts only when the pointer stayed still and no saver process runs; a moved
    // pointer meets the threshold without starting anything.
    if (!in.mouseMoved && !in.saverProcessRunning) {
      step.startSaver = true;
    } else if (in.saverProcessRunning) {
      // The saver runs already (started elsewhere): remembered, and the tick ends here.
      step.procRunning = true;
      step.wasRunningLastTick = true;
      return step;
    }
  }
  // A saver that ran at the previous check and is gone now gives the box the focus back.
  step.focusBox = in.wasRunningLastTick && !in.saverProcessRunning;
  step.wasRunningLastTick = false;
  return step;
}

std::string SaverLaunchedLine(std::int64_t idleDelay) {
  return "Screensaver launched after " + std::to_string(idleDelay) + " seconds of idle";
}

}  // namespace brivak::core
