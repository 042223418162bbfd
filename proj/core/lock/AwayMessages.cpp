/*
 * Reads away-message presets and runs the picker's countdown. The countdown's status text is built
 * from the count before each decrement, and reaching exactly -1 ends it. Stop clears the text, and
 * the countdown then stays stopped.
 */
#include "proj/core/lock/AwayMessages.h"

namespace brivak::core {

std::vector<AwayPreset> ParseAwayPresets(const std::vector<std::string>& lines) {
  std::vector<AwayPreset> presets;
  presets.reserve(lines.size());
  for (const std::string& line : lines) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      // A line without "=" still adds an entry, so preset indexes keep matching line indexes.
      presets.push_back({});
    } else {
      // Only the first "=" splits: "a=b=c" gives name "a" and text "b=c".
      presets.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
  }
  return presets;
}

std::string PresetText(const std::vector<AwayPreset>& presets, const std::string& name) {
  for (const AwayPreset& preset : presets) {
    if (preset.name == name) return preset.text;
  }
  return {};
}

AwayCountdown::Step AwayCountdown::DoStep() {
  status_ = "Using default message in " + std::to_string(count_) + " seconds";
  --count_;
  Step step{status_, false};
  // Starting at 0, the first step shows 0 and reaches -1, so it expires; starting at -1, the count
  // goes to -2 and never matches.
  if (count_ == -1) {
    running_ = false;
    step.expired = true;
  }
  return step;
}

AwayCountdown::Step AwayCountdown::Start() {
  if (!running_) {
    // Shows where the count would begin; nothing more happens.
    status_ = "Using default message in " + std::to_string(count_) + " seconds";
    return {status_, false};
  }
  return DoStep();
}

AwayCountdown::Step AwayCountdown::Tick() {
  if (!running_) return {status_, false};
  return DoStep();
}

void AwayCountdown::Stop() {
  running_ = false;
  status_.clear();
}

}  // namespace brivak::core
