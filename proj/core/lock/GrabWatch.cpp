/*
 * Turns repeated looks at the keyboard and pointer grabs into the moment the lock stands, one
 * console line and one security event. GrabHolderText names what is missing for both messages.
 * Look takes the caller's time, and three flags make each outcome happen at most once per
 * GrabWatch.
 */
#include "proj/core/lock/GrabWatch.h"

namespace brivak::core {

std::string GrabHolderText(const GrabLook& look) {
  // Neither held names both devices, the keyboard missing names the keyboard, and any other case
  // names the mouse.
  const char* what = !look.keyboardHeld && !look.pointerHeld ? "the keyboard and the mouse"
                     : !look.keyboardHeld                    ? "the keyboard"
                                                             : "the mouse";
  const std::string hint = look.activeWindowClass.empty() ? "not known" : look.activeWindowClass;
  return std::string("another program holds ") + what + " (active window: " + hint + ")";
}

GrabWatchStep GrabWatch::Look(std::int64_t nowMs, const GrabLook& look) {
  GrabWatchStep step;
  // Once standing, every later look returns an empty step.
  if (stands_) return step;
  if (look.keyboardHeld && look.pointerHeld) {
    stands_ = true;
    step.lockStands = true;
    // This line is written only after a missing grab was announced, so a lock holding both grabs
    // on its first look writes nothing.
    if (told_) step.line = "Keyboard and mouse held: the lock stands.";
    return step;
  }
  if (!told_) {
    told_ = true;
    step.line = "Not locked yet: " + GrabHolderText(look) + "; the screens stay covered, retrying.";
  }
  // Lock began at 1000 ms: a look at 5999 reports nothing, a look at 6000 (6000 - 1000 = 5000)
  // raises the event.
  if (!reported_ && nowMs - beganMs_ >= kSecurityEventAfterMs) {
    reported_ = true;
    step.securityEvent = "Lock without input: " + GrabHolderText(look);
  }
  return step;
}

}  // namespace brivak::core
