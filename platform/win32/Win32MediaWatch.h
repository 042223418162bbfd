// Volumes that get or lose a drive letter, from the system's WM_DEVICECHANGE broadcasts
// (DBT_DEVICEARRIVAL and DBT_DEVICEREMOVECOMPLETE of DBT_DEVTYP_VOLUME) on a hidden window of the UI
// thread. A volume's mount point is its drive root in the program's form, "E:/".
//
// Threading: Start and Stop on the UI thread, whose message loop delivers the broadcasts; the
// callback runs there (that is the watcher's thread here), one change at a time. MountPoints is
// thread-safe (it asks the system).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/MediaWatch.h"
#include "platform/win32/Win32BroadcastWindow.h"

namespace brivak::platform {

// The drive of a volume notification's unit mask (bit 0 = A): the first i from 0 whose mask shifted
// right by i is exactly 1, i.e. the highest drive of the mask, as "F:/"; empty for an empty mask.
std::string DriveRootOfUnitMask(DWORD unitMask);

// The change a WM_DEVICECHANGE stands for; false when it is none (another event or device type).
bool MediaChangeOfDeviceMessage(WPARAM event, LPARAM data, MediaChange& change);

class Win32MediaWatch final : public MediaWatch {
 public:
  Win32MediaWatch() = default;
  ~Win32MediaWatch() override { Stop(); }
  void Start(Callback callback) override;
  void Stop() override;
  // The roots of the removable and optical drives there are now ("E:/").
  std::vector<std::string> MountPoints() const override;
  // The hidden window (tests send it the system's messages); null when not started.
  HWND Window() const { return window_ ? window_->Handle() : nullptr; }

 private:
  Callback callback_;
  std::unique_ptr<win32::BroadcastWindow> window_;
};

}  // namespace brivak::platform
