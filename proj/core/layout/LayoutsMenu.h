// The "Layouts" submenu of the lock-screen menu and what its entries and "-goto" decide: which
// files are listed, their titles, which kind of layout a file is, and the layout a lock shows.
// Reads the layout folders and files; no other effect. Main thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "proj/core/settings/BrivakSettings.h"

namespace brivak::core {

struct LayoutMenuEntry {
  std::string caption;  // title + " (" + file name + ")"
  std::string path;     // the full path, kept as the item's hint
  friend bool operator==(const LayoutMenuEntry&, const LayoutMenuEntry&) = default;
};

struct LayoutsMenuEntries {
  std::vector<LayoutMenuEntry> slf;   // shown first
  std::vector<LayoutMenuEntry> html;  // after a separator
  // "Layouts directory not found (normal)." / "(html)." for each missing folder.
  std::vector<std::string> missingFolders;
};

// `LayoutsIntoMenu`: the ".ini" and ".slf" files of appData + "layouts/slf/", then the ".htm",
// ".html", ".php" and ".mht" files of appData + "layouts/html/" whose names hold no "~" (the
// lock's substituted copies); extensions in any case, each group sorted by file name.
LayoutsMenuEntries LayoutsIntoMenu(const std::string& appData);

// `ReadLayoutTitle`: SLF files (".INI", ".SLF" in the upper-cased path) their [Layout] Title;
// HTML files (".HTM", ".PHP") the text of their <title> element, the tag found without regard to
// case, and "" for a path holding "~"; "Untitled" when there is none, for ".mht" and for others.
std::string ReadLayoutTitle(const std::string& path);

enum class LayoutKind {
  Other,  // neither (".mht", ...): choosing it changes no setting
  Slf,
  Html,
};
// By the upper-cased path: ".HTM" or ".PHP" is HTML, else ".INI" or ".SLF" is SLF.
LayoutKind KindOfLayout(std::string_view path);

// The layout of a lock: a "-goto" file (LayOutToLoad, when it is no address) takes the place of
// the configured one, as an SLF layout when KindOfLayout says so and otherwise as a page; an empty
// value or an address keeps LayoutMode and LayoutFile.
struct LockLayout {
  bool html = false;
  std::string path;
  friend bool operator==(const LockLayout&, const LockLayout&) = default;
};
LockLayout LayoutForLock(const GeneralSettings& general, const std::string& layOutToLoad);
// "-goto" values that name an address rather than a file: they hold "://".
bool IsGotoAddress(std::string_view layOutToLoad);

}  // namespace brivak::core
