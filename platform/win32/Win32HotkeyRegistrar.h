// The global hotkey on Windows: RegisterHotKey on a message-only window of the calling thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/HotkeyRegistrar.h"

namespace brivak::platform {

// The combination arrives in the registrar interface's terms (keysym and X11 modifier mask) and is
// registered as the virtual key and MOD_ flags of the same key: letters, digits, Escape and F1-F24;
// ShiftMask, ControlMask, Mod1Mask (Alt) and Mod4Mask (Win). CapsLock and NumLock never take part in
// a Windows hotkey, so one registration covers them.
//
// Threading: WM_HOTKEY is posted to the thread that created the registrar; Register, Unregister,
// Pump and the callback all run on it. EventFd() is -1: that thread's message loop calls Pump().
class Win32HotkeyRegistrar : public HotkeyRegistrar {
 public:
  // Null when the window cannot be created.
  static std::unique_ptr<Win32HotkeyRegistrar> Open();
  ~Win32HotkeyRegistrar() override;  // unregisters everything

  // The virtual key for a keysym, and the MOD_ flags for a modifier mask; nullopt for a keysym
  // without a key here.
  static std::optional<unsigned> VirtualKey(std::uint32_t keysym);
  static unsigned ModFlags(std::uint32_t modifiers);

  void SetCallback(Callback callback) override { callback_ = std::move(callback); }
  // False, with nothing registered under `id`, when the key is unknown or another program holds
  // the combination (ERROR_HOTKEY_ALREADY_REGISTERED).
  bool Register(int id, std::uint32_t keysym, std::uint32_t modifiers) override;
  void Unregister(int id) override;
  void UnregisterAll() override;
  bool IsRegistered(int id) const override { return ids_.count(id) != 0; }
  int EventFd() const override { return -1; }
  // Takes the WM_HOTKEY messages waiting for the window and calls the callback with each id.
  int Pump() override;

 private:
  explicit Win32HotkeyRegistrar(void* window) : window_(window) {}
  void* window_;
  std::map<int, bool> ids_;
  Callback callback_;
};

}  // namespace brivak::platform
