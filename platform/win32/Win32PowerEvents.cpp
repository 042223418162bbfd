/*
 * Maps WM_POWERBROADCAST codes to PowerEvent values on a hidden broadcast window. Start records
 * the battery state before the window exists. OnMessage updates it on each power-status change, so
 * a change reads as BatteryLow only when the battery has newly become low. Codes with no mapping
 * are still marked handled but not reported.
 */
#include "platform/win32/Win32PowerEvents.h"

#include "platform/win32/WinText.h"

namespace brivak::platform {

std::optional<PowerEvent> PowerEventOfBroadcast(WPARAM code, bool batteryBecameLow) {
  switch (code) {
    case PBT_APMQUERYSUSPENDFAILED:
      return PowerEvent::SuspendFailed;
    case PBT_APMSUSPEND:
      return PowerEvent::Suspending;
    case PBT_APMRESUMECRITICAL:
      return PowerEvent::ResumedCritical;
    case PBT_APMRESUMESUSPEND:
      return PowerEvent::Resumed;
    case PBT_APMBATTERYLOW:
      return PowerEvent::BatteryLow;
    case PBT_APMPOWERSTATUSCHANGE:
      // Example: status changes while already low report PowerSourceChanged; only the step from
      // not low to low reports BatteryLow.
      return batteryBecameLow ? PowerEvent::BatteryLow : PowerEvent::PowerSourceChanged;
    case PBT_APMRESUMEAUTOMATIC:
      return PowerEvent::ResumedAutomatically;
    default:
      return std::nullopt;
  }
}

void Win32PowerEvents::Start(Callback callback, Note note) {
  if (window_) return;
  callback_ = std::move(callback);
  // This baseline keeps the first status change from reporting a battery that was already low at
  // start.
  batteryLow_ = BatteryLowNow();
  window_ = std::make_unique<win32::BroadcastWindow>(
      L"Brivak power events", [this](UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        if (!OnMessage(message, wParam)) return false;
        result = TRUE;
        return true;
      });
  // A window that could not be created is only noted; Start does not fail, and no events arrive.
  if (window_->Handle() == nullptr && note) {
    note("Power events are not reported: " + win32::ErrorText(::GetLastError()));
  }
}

bool Win32PowerEvents::OnMessage(UINT message, WPARAM wParam) {
  if (message != WM_POWERBROADCAST) return false;
  bool becameLow = false;
  if (wParam == PBT_APMPOWERSTATUSCHANGE) {
    const bool low = BatteryLowNow();
    becameLow = low && !batteryLow_;
    batteryLow_ = low;
  }
  const std::optional<PowerEvent> event = PowerEventOfBroadcast(wParam, becameLow);
  if (event && callback_) callback_(*event);
  return true;
}

// Low or critical, as the system counts it; no battery or an unknown state is not low.
bool Win32PowerEvents::BatteryLowNow() const {
  SYSTEM_POWER_STATUS status{};
  if (!::GetSystemPowerStatus(&status)) return false;
  // 255 is an unknown status and bit 128 means no system battery. Bits 2 and 4 are low and
  // critical.
  if (status.BatteryFlag == 255 || (status.BatteryFlag & 128) != 0) return false;
  return (status.BatteryFlag & (2 | 4)) != 0;
}

}  // namespace brivak::platform
