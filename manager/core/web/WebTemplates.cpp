/*
 * Supplies the shipped page texts and an in-memory template store. Each shipped page is built by
 * joining kHead, the shared kStyle and a body piece. The index header and footer enclose the list
 * of computers, which is not part of either text. The computer view carries the placeholders
 * listed in the header. MemoryTemplateSource guards its map with one mutex, so Set, Remove and
 * Read may run on different threads, and AddDefaultTemplates fills it with the three shipped
 * texts.
 */
#include "manager/core/web/WebTemplates.h"

#include "common/Stools.h"

namespace brivak::manager {

namespace {

// Shared look of the pages; no scripts, no outside resources.
constexpr std::string_view kStyle =
    "<meta charset=\"utf-8\">"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
    "<style>*{box-sizing:border-box}body{font-family:sans-serif;margin:0 auto;padding:.8em;max-width:40em;"
    "overflow-wrap:anywhere;color:#222}"
    "h1{font-size:1.5em}"
    "a{display:block;min-height:44px;line-height:44px;margin:.4em 0;padding:0 1em;border-radius:6px;"
    "background:#2b5797;color:#fff;text-decoration:none;font-size:1.05em}"
    ".row{display:flex;align-items:center;gap:.6em}.row a{flex:1}"
    ".state{display:inline-block;min-width:7.5em;padding:.2em .5em;border-radius:4px;font-weight:bold;"
    "border-left:1em solid #808080}"
    ".state.locked{border-color:#c0392b}.state.unlocked{border-color:#27ae60}.state.silent{border-color:#"
    "808080}"
    ".state.refused{border-color:#d68a00}"
    "table{border-collapse:collapse}td,th{border:1px solid #999;padding:.4em;text-align:left}"
    "a.locked{background:#c0392b}a.unlocked{background:#27ae60}a.silent{background:#808080}"
    "a.refused{background:#d68a00}a.back{background:#e8e8e8;color:#222}"
    ".outcome{padding:.6em;border-radius:6px}.done{background:#d7f0d7}.refused{background:#f6e0b5}"
    ".failed,.error{background:#f5c6c6}.noeffect{background:#e8e8e8}"
    "</style>";

// Leaves <head> open so that kStyle can follow; each body piece closes it.
constexpr std::string_view kHead = "<html lang=\"en\"><head><title>Brivak Manager</title>";

// Opens the body; the list of computers comes after this text.
constexpr std::string_view kIndexHeaderBody = "</head><body><h1>Brivak Manager</h1><p>Computers:</p>\n";

// Closes the body and html elements that the header text opened.
constexpr std::string_view kIndexFooter = "\n<p><a href=\"/manager\">Refresh</a></p></body></html>\n";

// "%COMMENTSROW%" has no row markup of its own, because it becomes either a whole row or nothing.
constexpr std::string_view kComputerViewBody =
    "</head><body><h1>%COMPUTERNAME%</h1>\n"
    "<table>\n"
    "<tr><th>Status</th><td><span class=\"state %STATECLASS%\">%STATUS%</span></td></tr>\n"
    "<tr><th>Current user</th><td>%CURUSER%</td></tr>\n"
    "<tr><th>Idle</th><td>%IDLETIME%</td></tr>\n"
    "<tr><th>System uptime</th><td>%SYSUPTIME%</td></tr>\n"
    "%COMMENTSROW%"
    "<tr><th>Master IP</th><td>%MASTERIP%</td></tr>\n"
    "</table>\n"
    "<p><a href=\"/lock/computer?%COMPUTERLINK%\">Lock</a><br>\n"
    "<a href=\"/unlock/computer?%COMPUTERLINK%\">Unlock</a><br>\n"
    "<a href=\"/standby/computer?%COMPUTERLINK%\">Stand by</a><br>\n"
    "<a href=\"/hibernate/computer?%COMPUTERLINK%\">Hibernate</a><br>\n"
    "<a href=\"/runupdate/computer?%COMPUTERLINK%\">Run update script</a></p>\n"
    "<p><a class=\"back\" href=\"/manager\">All computers</a></p></body></html>\n";

}  // namespace

void MemoryTemplateSource::Set(std::string_view fileName, std::string text) {
  std::lock_guard<std::mutex> guard(mutex_);
  // A text already stored under the same name is replaced.
  texts_.insert_or_assign(std::string(fileName), std::move(text));
}

void MemoryTemplateSource::Remove(std::string_view fileName) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Removing a name that is not stored does nothing.
  if (auto it = texts_.find(fileName); it != texts_.end()) texts_.erase(it);
}

std::optional<std::string> MemoryTemplateSource::Read(std::string_view fileName) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The std::less<> comparator lets the map find a string_view key without building a std::string.
  auto it = texts_.find(fileName);
  if (it == texts_.end()) return std::nullopt;
  // The text is copied into the result, so the caller keeps it after a later Set or Remove.
  return it->second;
}

std::string WebPageStart(std::string_view title) {
  // This uses the same style as the templates; only the title is caller-supplied, and it is
  // escaped.
  return "<html lang=\"en\"><head><title>" + HtmlEscape(title) + "</title>" + std::string(kStyle) +
         "</head><body>";
}

std::string DefaultTemplateText(std::string_view fileName) {
  if (fileName == kIndexHeaderTemplate)
    return std::string(kHead) + std::string(kStyle) + std::string(kIndexHeaderBody);
  if (fileName == kIndexFooterTemplate) return std::string(kIndexFooter);
  if (fileName == kComputerViewTemplate)
    return std::string(kHead) + std::string(kStyle) + std::string(kComputerViewBody);
  // Any other name gives an empty string rather than an error.
  return {};
}

void AddDefaultTemplates(MemoryTemplateSource& source) {
  // Set replaces existing entries, so calling this again restores the shipped texts over edited
  // ones.
  for (std::string_view name : {kIndexHeaderTemplate, kIndexFooterTemplate, kComputerViewTemplate}) {
    source.Set(name, DefaultTemplateText(name));
  }
}

}  // namespace brivak::manager
