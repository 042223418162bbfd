// Whether a lock stands: the lock screen covers the monitors at once, but the lock counts as
// locked (the status "Locked" of /query) only once it holds both the keyboard and the pointer.
// While another program holds one of them the owner looks again (the lock screen keeps retrying
// its grabs); the first look that finds one missing says so once on the console and in the day
// log, naming the active window's class as a hint to the holder, and a grab still missing after
// kSecurityEventAfterMs raises one security event. Plain logic, time from the caller; main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brivak::core {

struct GrabLook {
  bool keyboardHeld = false;
  bool pointerHeld = false;
  std::string activeWindowClass;  // empty: not known
};

// What one look asks of the owner.
struct GrabWatchStep {
  bool lockStands = false;                   // both grabs held now, for the first time in this lock
  std::optional<std::string> line;           // console and day log
  std::optional<std::string> securityEvent;  // to the master station
};

class GrabWatch {
 public:
  static constexpr std::int64_t kSecurityEventAfterMs = 5000;

  // A lock began at `nowMs`.
  explicit GrabWatch(std::int64_t nowMs) : beganMs_(nowMs) {}

  GrabWatchStep Look(std::int64_t nowMs, const GrabLook& look);
  // Both grabs were held once: the lock stands (a later loss is the lock screen's to retake).
  bool Stands() const { return stands_; }

 private:
  std::int64_t beganMs_;
  bool stands_ = false;
  bool told_ = false;
  bool reported_ = false;
};

// "another program holds the keyboard (active window: xterm)" and the like.
std::string GrabHolderText(const GrabLook& look);

}  // namespace brivak::core
