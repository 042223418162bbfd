/*
 * Builds the lock-screen menu's "Layouts" entries from the SLF and HTML layout folders, titles
 * each file and decides which layout a lock shows. LayoutsIntoMenu finds each folder through
 * LayoutFolder, lists its files with MatchingFiles and captions each one with ReadLayoutTitle,
 * which hands SLF files to SlfLayoutTitle and pages to HtmlTitle. LayoutForLock uses IsGotoAddress
 * and KindOfLayout to decide whether a "-goto" value replaces the configured layout.
 */
#include "proj/core/layout/LayoutsMenu.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/IniFile.h"
#include "common/Stools.h"
#include "proj/core/layout/OptionsLists.h"
#include "proj/core/remote/RemoteFiles.h"
#include "proj/core/layout/SlfLayout.h"

namespace brivak::core {

namespace {

// An unopenable file gives an empty text, because the buffer of a stream that failed to open
// supplies no characters.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The error_code overload keeps a missing or unreadable folder from throwing; either case reads as
// absent.
bool FolderExists(const std::string& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec);
}

// LayoutFolder ends the folder in "/", so folder + name is a full path; a title "Blue" for
// "blue.slf" gives the caption "Blue (blue.slf)".
void AddEntries(std::vector<LayoutMenuEntry>& into, const std::string& folder,
                const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string path = folder + name;
    into.push_back({ReadLayoutTitle(path) + " (" + name + ")", path});
  }
}

}  // namespace

LayoutsMenuEntries LayoutsIntoMenu(const std::string& appData) {
  LayoutsMenuEntries entries;
  const std::string slf = LayoutFolder(appData, false);
  const std::string html = LayoutFolder(appData, true);
  // A missing folder only adds its notice; it is still passed to MatchingFiles, and the menu keeps
  // the other group.
  if (!FolderExists(slf)) entries.missingFolders.emplace_back("Layouts directory not found (normal).");
  if (!FolderExists(html)) entries.missingFolders.emplace_back("Layouts directory not found (html).");
  AddEntries(entries.slf, slf,
             MatchingFiles(slf, [](const std::string& ext) { return ext == "ini" || ext == "slf"; }));
  std::vector<std::string> pages = MatchingFiles(html, [](const std::string& ext) {
    return ext == "htm" || ext == "html" || ext == "php" || ext == "mht";
  });
  // Names holding "~" are the lock's substituted copies of a page, so they are dropped before any
  // title is read.
  std::erase_if(pages, [](const std::string& name) { return name.find('~') != std::string::npos; });
  AddEntries(entries.html, html, pages);
  return entries;
}

std::string ReadLayoutTitle(const std::string& path) {
  const std::string upper = UpperCase(path);
  // These are substring tests on the upper-cased path, so ".html" also matches ".HTM", and ".mht"
  // reaches "Untitled".
  if (upper.find(".INI") != std::string::npos || upper.find(".SLF") != std::string::npos) {
    return SlfLayoutTitle(IniDocument::Parse(ReadText(path)));
  }
  if (upper.find(".HTM") != std::string::npos || upper.find(".PHP") != std::string::npos) {
    if (path.find('~') != std::string::npos) return "";
    const std::string page = ReadText(path);
    // The lower-case check comes first, so HtmlTitle is only called on pages that hold a title
    // tag.
    if (LowerCase(page).find("<title>") == std::string::npos) return "Untitled";
    return HtmlTitle(page);
  }
  return "Untitled";
}

LayoutKind KindOfLayout(std::string_view path) {
  const std::string upper = UpperCase(path);
  // HTML is tested before SLF, so a path holding both ".INI" and ".HTM" counts as HTML.
  if (upper.find(".HTM") != std::string::npos || upper.find(".PHP") != std::string::npos)
    return LayoutKind::Html;
  if (upper.find(".INI") != std::string::npos || upper.find(".SLF") != std::string::npos)
    return LayoutKind::Slf;
  return LayoutKind::Other;
}

bool IsGotoAddress(std::string_view layOutToLoad) {
  return layOutToLoad.find("://") != std::string_view::npos;
}

LockLayout LayoutForLock(const GeneralSettings& general, const std::string& layOutToLoad) {
  if (layOutToLoad.empty() || IsGotoAddress(layOutToLoad))
    return {general.LayoutMode != 0, general.LayoutFile};
  return {KindOfLayout(layOutToLoad) != LayoutKind::Slf, layOutToLoad};
}

}  // namespace brivak::core
