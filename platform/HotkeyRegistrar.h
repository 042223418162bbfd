// The global hotkey: key combinations that reach this program from whichever window has the focus.
#pragma once

#include <cstdint>
#include <functional>

namespace brivak::platform {

// Combinations are given in the program's own terms, those of its settings: a Windows virtual-key
// code (65-90 the letters A-Z, 48-57 the digits, 27 Escape, 112-135 F1-F24) and the registration
// flags below. Each platform translates them (X11: keysyms and modifier masks, grabbed also with
// CapsLock and NumLock on).
namespace hotkey {
inline constexpr std::uint32_t kAlt = 1, kControl = 2, kShift = 4, kWin = 8;
inline constexpr std::uint32_t kVkEscape = 27;
}  // namespace hotkey

// Threading: not thread-safe. Register, Unregister, Pump and the callback all run on the one
// thread that owns the registrar (the user-interface thread); the callback is called from Pump.
class HotkeyRegistrar {
 public:
  using Callback = std::function<void(int id)>;

  virtual ~HotkeyRegistrar() = default;
  // Called with the id of a registered combination each time it is pressed.
  virtual void SetCallback(Callback callback) = 0;
  // Registers the combination under `id`, first unregistering what `id` held before. False, with
  // nothing of it registered, when the key has no form on this platform or keyboard, or another
  // program holds the combination (on X11: or one of its CapsLock/NumLock variants).
  virtual bool Register(int id, std::uint32_t virtualKey, std::uint32_t modifiers) = 0;
  // Harmless for an id that is not registered.
  virtual void Unregister(int id) = 0;
  virtual void UnregisterAll() = 0;
  virtual bool IsRegistered(int id) const = 0;
  // A descriptor that becomes readable when events may be waiting (-1 when there is none: on
  // Windows the thread's message loop calls Pump()); the caller watches it in its own loop and
  // calls Pump() when it is readable. Call Pump() also after Register and Unregister: their round
  // trips may have queued events without the descriptor staying readable.
  virtual int EventFd() const = 0;
  // Handles every event already waiting, without blocking; returns how many hotkey presses it
  // delivered to the callback.
  virtual int Pump() = 0;
};

}  // namespace brivak::platform
