// The system's own registry values that the locker owns outside its settings: the start-up values
// under "...\CurrentVersion\Run" and "RunOnce" and the browser emulation value, below
// HKEY_CURRENT_USER or, for an elevated process, HKEY_LOCAL_MACHINE. Windows only.
#pragma once

#include <cstdint>
#include <string>

namespace brivak::platform {

enum class RegistryRoot { kCurrentUser, kLocalMachine };

class SystemRegistry {
 public:
  virtual ~SystemRegistry() = default;
  // Writes the string value `name` of `key` (a path with backslashes below `root`), creating the key.
  // Throws std::runtime_error (naming the key and the system's reason) when it cannot be written.
  virtual void SetString(RegistryRoot root, const std::string& key, const std::string& name,
                         const std::string& value) = 0;
  // The same for a 32-bit integer value (REG_DWORD).
  virtual void SetDword(RegistryRoot root, const std::string& key, const std::string& name,
                        std::uint32_t value) = 0;
  // Removes the value; a missing value or key is no error. Throws std::runtime_error otherwise.
  virtual void DeleteValue(RegistryRoot root, const std::string& key, const std::string& name) = 0;
};

}  // namespace brivak::platform
