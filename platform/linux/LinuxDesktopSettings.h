// The desktop's settings through the desktop's own commands: `gsettings get|set` for GSettings
// keys (whatever backend the session uses: dconf, or the keyfile or memory backend that
// GSETTINGS_BACKEND names) and `dunstctl is-paused|set-paused` for dunst. Each command is started
// with an argument list (never a shell) and given at most kCommandWaitMs; one that takes longer is
// killed and counts as failed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopSettings.h"

namespace brivak::platform {

class LinuxDesktopSettings final : public DesktopSettings {
 public:
  static constexpr int kCommandWaitMs = 2000;
  std::optional<std::string> Read(const DesktopSetting& setting) override;
  bool Write(const DesktopSetting& setting, const std::string& value) override;
};

// Runs argv (looked up in PATH) with no input, its error output discarded; its standard output
// (trimmed of the final line break) when it exited with 0 within `waitMs`, else nullopt.
std::optional<std::string> RunForOutput(const std::vector<std::string>& argv, int waitMs);

}  // namespace brivak::platform
