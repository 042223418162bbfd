// The .scr files of the Windows and system folders (GetWindowsDirectory, GetSystemDirectory), their
// descriptions (string resource 1, read from the file as data: nothing of it runs), and the start
// of a saver with its arguments. Thread-safe.
#pragma once

#include <string>

#include "platform/SaverFiles.h"
#include "platform/win32/WinText.h"

namespace brivak::platform {

class Win32SaverFiles : public SaverFiles {
 public:
  std::vector<std::string> Folders() const override;
  std::vector<SaverFile> List(const std::string& folder) const override;

  // The string resource 1 of the file at `path`, empty when it has none or cannot be read.
  static std::string Description(const std::string& path);
  // Starts the saver at `path` with `arguments` ("/s", or "/p " + the window handle in decimal) in
  // its own folder, shown normally. An invalid handle when it cannot be started.
  static win32::UniqueHandle Start(const std::string& path, const std::string& arguments);
};

}  // namespace brivak::platform
