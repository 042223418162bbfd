// The global hotkey on Windows: RegisterHotKey on a message-only window of the calling thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/HotkeyRegistrar.h"

namespace brivak::platform {

// The interface's virtual keys and registration flags are Windows' own (MOD_ALT 1, MOD_CONTROL 2,
// MOD_SHIFT 4, MOD_WIN 8) and go to RegisterHotKey unchanged. CapsLock and NumLock never take part
// in a Windows hotkey, so one registration covers them.
//
// Threading: WM_HOTKEY is posted to the thread that created the registrar; Register, Unregister,
// Pump and the callback all run on it. EventFd() is -1: that thread's message loop calls Pump().
class Win32HotkeyRegistrar : public HotkeyRegistrar {
 public:
  // Null when the window cannot be created.
  static std::unique_ptr<Win32HotkeyRegistrar> Open();
  ~Win32HotkeyRegistrar() override;  // unregisters everything

  void SetCallback(Callback callback) override { callback_ = std::move(callback); }
  // False, with nothing registered under `id`, for key code 0 or above 254, or when another program
  // holds the combination (ERROR_HOTKEY_ALREADY_REGISTERED).
  bool Register(int id, std::uint32_t virtualKey, std::uint32_t modifiers) override;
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
