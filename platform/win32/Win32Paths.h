// The Paths seam on Windows: the known folders of the user, with "/" separators (the form the
// FileSystem seam takes; NativePath of WinText.h gives the "\" form for display and the registry).
#pragma once

#include "platform/Paths.h"

namespace brivak::platform {

// Thread-safe; keeps no state.
class Win32Paths : public Paths {
 public:
  std::string ExecutableDir() const override;   // GetModuleFileName's folder, ending in "/"
  std::string ExecutablePath() const override;  // GetModuleFileName
  // The roaming application-data folder (FOLDERID_RoamingAppData, not created). Throws
  // std::runtime_error("Could not find MyDocuments folder location.") when the system has none.
  std::string DataRoot() const override;
  // The local application-data folder (FOLDERID_LocalAppData); the data root when there is none.
  std::string ConfigRoot() const override;
  // Empty: the instance lock is a named semaphore, which needs no folder.
  std::string RuntimeDir() const override { return {}; }
  // GetSystemDirectory.
  std::string SystemDir() const override;
};

}  // namespace brivak::platform
