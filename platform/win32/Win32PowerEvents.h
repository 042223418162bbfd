// What Windows says about power (WM_POWERBROADCAST) on a hidden window of the UI thread: suspend,
// the resumes, a refused suspend, the power source and a low battery.
//
// Threading: Start and the destructor on the UI thread; its message loop delivers the notifications
// and the callback runs there, one at a time.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "platform/PowerEvents.h"
#include "platform/win32/Win32BroadcastWindow.h"

namespace brivak::platform {

// The event of a WM_POWERBROADCAST code. Windows since Vista no longer sends PBT_APMBATTERYLOW; a
// power-status change (PBT_APMPOWERSTATUSCHANGE) whose battery has just become low (`batteryBecameLow`)
// is reported as BatteryLow instead of PowerSourceChanged. Codes without an event: nullopt.
std::optional<PowerEvent> PowerEventOfBroadcast(WPARAM code, bool batteryBecameLow);

class Win32PowerEvents final : public PowerEvents {
 public:
  Win32PowerEvents() = default;
  ~Win32PowerEvents() override = default;
  // A window that cannot be made is said through `note` (nothing is reported then).
  void Start(Callback callback, Note note) override;
  // The hidden window (tests send it the system's messages); null before Start.
  HWND Window() const { return window_ ? window_->Handle() : nullptr; }

 private:
  bool OnMessage(UINT message, WPARAM wParam);
  bool BatteryLowNow() const;

  Callback callback_;
  bool batteryLow_ = false;  // as at the last power-status change
  std::unique_ptr<win32::BroadcastWindow> window_;
};

}  // namespace brivak::platform
