/*
 * Register first drops any earlier combination of the id, so a refused call leaves the id
 * unregistered. Pump drains all queued presses, each reaching at most the lowest id with that
 * combination.
 */
#include "platform/fake/RecordingHotkeyRegistrar.h"

namespace brivak::platform {

bool RecordingHotkeyRegistrar::Register(int id, std::uint32_t virtualKey, std::uint32_t modifiers) {
  ++registerCalls_;
  registered_.erase(id);
  // Key code 0 stands for no key at all (X11 would otherwise grab every key).
  if (virtualKey == 0 || heldElsewhere_.count({virtualKey, modifiers}) != 0) return false;
  registered_[id] = {virtualKey, modifiers};
  return true;
}

int RecordingHotkeyRegistrar::Pump() {
  int delivered = 0;
  while (!pending_.empty()) {
    const Combination pressed = pending_.front();
    pending_.pop_front();
    for (const auto& [id, combination] : registered_) {
      if (combination == pressed) {
        ++delivered;
        const int firedId = id;
        // A local copy of the callback is called, so SetCallback inside the callback does not
        // affect it.
        if (Callback callback = callback_) callback(firedId);
        break;
      }
    }
  }
  return delivered;
}

}  // namespace brivak::platform
