// The desktop's own settings that a lock changes for its duration and puts back afterwards:
// GSettings keys (automount, autorun, notification banners) and the paused state of a
// notification daemon. Values travel as text in GVariant's text form ("true", "false", "'x'").
//
// Main thread. A call may wait for an outside program (at most about two seconds); callers make
// them after the screens are covered.
#pragma once

#include <optional>
#include <string>

namespace brivak::platform {

// Schemas that start so name a key under the Windows registry's HKEY_CURRENT_USER (the rest is the
// key's path, "\\"-separated); their keys are DWORD values, as decimal text, "" when the value is absent
// (writing "" removes it). Other desktops have none of them.
inline constexpr const char* kUserRegistrySchema = "HKCU\\";

// The schema of the notification daemon dunst: key "paused" is its paused state (dunstctl).
inline constexpr const char* kDunstSchema = "dunst";

struct DesktopSetting {
  std::string schema;  // a GSettings schema id, or kDunstSchema
  std::string key;

  bool operator==(const DesktopSetting&) const = default;
};

class DesktopSettings {
 public:
  virtual ~DesktopSettings() = default;
  // The current value; nullopt when this desktop has no such setting (schema not installed, no
  // daemon running).
  virtual std::optional<std::string> Read(const DesktopSetting& setting) = 0;
  // True when the value was stored.
  virtual bool Write(const DesktopSetting& setting, const std::string& value) = 0;
};

}  // namespace brivak::platform
