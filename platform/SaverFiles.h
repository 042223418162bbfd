// The screen-saver files of a Windows system: where they are, what they call themselves, and their
// start with "/s" (full screen) or "/p <window>" (a preview drawn into a window of the caller's).
// Windows only; on Linux the savers are the XScreenSaver hacks (app/SaverSearch).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivak::platform {

struct SaverFile {
  std::string path;         // "/" separated, as the Paths seam gives it
  std::string description;  // the file's string resource 1, empty when it has none
};

class SaverFiles {
 public:
  virtual ~SaverFiles() = default;
  // The folders the search walks, in order: the Windows folder, then the system folder.
  virtual std::vector<std::string> Folders() const = 0;
  // The files of `folder` (not its subfolders) matching "*.scr?", in name order, with their
  // descriptions. A missing or unreadable folder gives none.
  virtual std::vector<SaverFile> List(const std::string& folder) const = 0;
};

}  // namespace brivak::platform
