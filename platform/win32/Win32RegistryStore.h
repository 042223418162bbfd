// The registry form of the settings on Windows: keys below HKEY_CURRENT_USER ("Brivak 3.0\General",
// "Software\Morvane\Brivak Manager\settings"), string values. Section names of the IniDocument are
// the key paths relative to HKEY_CURRENT_USER.
#pragma once

#include <string>
#include <vector>

#include "platform/RegistryStore.h"

namespace brivak::platform {

// The store covers the keys below `roots` (for example {"Brivak 3.0", "Software\\Morvane\\Brivak
// Manager"}): Snapshot lists every key below them that holds values, and Modify writes the
// differences its change made. Changes are serialised between processes by a named mutex, so two
// programs lose no update; the registry has no transaction over several keys, so a failed write
// can leave the values written before it (the error then names the key). Values of other types
// than strings read as their decimal (DWORD, QWORD) text. Thread-safe.
class Win32RegistryStore : public RegistryStore {
 public:
  static constexpr const wchar_t* kMutexName = L"Local\\Brivak registry store";

  explicit Win32RegistryStore(std::vector<std::string> roots);

  IniDocument Snapshot() const override;
  // Throws std::runtime_error (with the key and the system's reason) when a key cannot be written.
  // An exception thrown by `change` propagates and nothing is written.
  void Modify(const std::function<void(IniDocument&)>& change) override;

 private:
  std::vector<std::string> roots_;
};

}  // namespace brivak::platform
