// The search for screen savers (`GetScreenSavers`): walks the hack folders in order (not their
// subfolders), names every hack found and writes the result to "screensavers.dat". The lock's
// first start runs it on the main thread; the options dialog's "Re-Scan" runs it on a thread of
// its own and shows its progress.
//
// Threads: SearchScreenSavers runs on the calling thread and calls `progress` there; it shares
// nothing but `cancel`, which another thread may set at any time.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/SaverFiles.h"
#include "proj/core/idle/ScreenSavers.h"

namespace brivak::app {

// Where the search looks.
struct SaverSearchFolders {
  std::vector<std::string> hackFolders{std::begin(core::kHackFolders), std::end(core::kHackFolders)};
  std::string configFolder = core::kHackConfigFolder;  // the hacks' XML descriptions ("<name>.xml")
  std::string SysDir;                                  // the blank saver is SysDir + "/scrnsave.scr"
};

// What the search tells as it goes.
struct SaverSearchProgress {
  std::function<void(const std::string& folder)> searching;  // "Searching " + folder + "..."
  // One saver found: its display name and path, and how many were found so far.
  std::function<void(const std::string& name, const std::string& path, int found)> found;
};

using SaverList = std::vector<std::pair<std::string, std::string>>;  // display name, full path

// "Blank Screen" first, then every hack of each folder in name order. A folder that is missing or
// unreadable gives nothing. Stops early (with what it has) once `cancel` is set.
SaverList SearchScreenSavers(const SaverSearchFolders& folders, const SaverSearchProgress& progress,
                             const std::atomic<bool>* cancel = nullptr);

// The Windows form: "Blank Screen" (SysDir + "/scrnsave.scr") first, then the .scr files of each of
// the system's saver folders (the Windows folder, then the system folder), named by their
// description or file name.
SaverList SearchScrFiles(const platform::SaverFiles& files, const std::string& SysDir,
                         const SaverSearchProgress& progress, const std::atomic<bool>* cancel = nullptr);

// Writes `found` to the list file at `datPath`, added to `existing` (the file's text, or empty to
// start afresh), through a temporary file renamed over it. Returns an error text, empty on success.
std::string WriteScreenSaverList(const std::string& datPath, const std::string& existing,
                                 const SaverList& found);

// The list file's text, empty when it is missing or unreadable.
std::string ReadScreenSaverList(const std::string& datPath);

}  // namespace brivak::app
