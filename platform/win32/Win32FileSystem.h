// The FileSystem seam on Windows. Paths may use "/" or "\" (the program passes "/").
#pragma once

#include <windows.h>
// windows.h names its own ReplaceFile function by a macro, which would rename the method; included
// here first, it cannot define the macro again after this.
#undef ReplaceFile

#include "platform/FileSystem.h"

namespace brivak::platform {

// Keeps no state: one object may serve the whole program. Thread-safe.
//
// Windows has no permission bits. Mode() reports 0444 for a read-only file, 0644 for another file
// and 0755 for a folder; SetMode() makes a file read-only when the owner's write bit is clear and
// writable otherwise. Files holding password hashes rely on the per-user data folder's access list.
// ReadPrivateFile weighs the owner and the access list instead (see Win32PrivateFile.cpp).
// AppendToExisting opens with FILE_APPEND_DATA only, so each write lands whole at the end; the
// locks are LockFileEx byte-range locks on the whole lock file.
class Win32FileSystem : public FileSystem {
 public:
  std::optional<std::string> ReadFile(const std::string& path) const override;
  PrivateReadResult ReadPrivateFile(const std::string& path, std::size_t maxBytes) const override;
  PrivateReadResult ReadSmallFile(const std::string& path, std::size_t maxBytes) const override;
  bool IsFile(const std::string& path) const override;
  bool IsFolder(const std::string& path) const override;
  std::vector<std::string> ListFolder(const std::string& folder) const override;
  FileResult ReplaceFile(const std::string& path, std::string_view data,
                         unsigned newFileMode = 0644) override;
  AppendResult AppendToExisting(const std::string& path, std::string_view bytes) override;
  CreateResult CreateExclusive(const std::string& path, std::string_view bytes,
                               unsigned mode = 0644) override;
  FileResult CreateFolders(const std::string& folder, unsigned mode = 0755) override;
  FileResult RemoveFile(const std::string& path) override;
  FileResult SetMode(const std::string& path, unsigned mode) override;
  std::optional<unsigned> Mode(const std::string& path) const override;
  std::unique_ptr<HeldFileLock> Lock(const std::string& lockPath, bool exclusive, unsigned mode,
                                     std::string& error) override;
};

}  // namespace brivak::platform
