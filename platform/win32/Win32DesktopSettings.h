// The desktop settings a lock changes, on Windows: DWORD values under HKEY_CURRENT_USER, named by a
// schema "HKCU\<key path>" and the value's name (platform/DesktopSettings.h). A value that is absent
// reads "" and writing "" removes it, so that an absent original is restored as absent. Schemas of
// other desktops (GSettings, dunst) read as missing.
//
// Any thread; every call is one registry call.
#pragma once

#include "platform/DesktopSettings.h"

namespace brivak::platform {

class Win32DesktopSettings : public DesktopSettings {
 public:
  std::optional<std::string> Read(const DesktopSetting& setting) override;
  bool Write(const DesktopSetting& setting, const std::string& value) override;
};

}  // namespace brivak::platform
