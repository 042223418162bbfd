// The system's registry values of the start-up registration (Run, RunOnce, the browser emulation
// value) through the registry API, in the 64-bit view. Thread-safe (the registry API is).
#pragma once

#include "platform/SystemRegistry.h"

namespace brivak::platform {

class Win32SystemRegistry : public SystemRegistry {
 public:
  void SetString(RegistryRoot root, const std::string& key, const std::string& name,
                 const std::string& value) override;
  void SetDword(RegistryRoot root, const std::string& key, const std::string& name,
                std::uint32_t value) override;
  void DeleteValue(RegistryRoot root, const std::string& key, const std::string& name) override;
};

}  // namespace brivak::platform
