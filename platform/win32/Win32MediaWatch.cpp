/*
 * Turns WM_DEVICECHANGE volume broadcasts into MediaChange values. Start creates a hidden
 * broadcast window whose handler decodes each message through MediaChangeOfDeviceMessage and
 * passes it to the stored callback. Stop destroys that window. MountPoints polls the drive
 * bitmask.
 */
#include "platform/win32/Win32MediaWatch.h"

#include <dbt.h>

namespace brivak::platform {

std::string DriveRootOfUnitMask(DWORD unitMask) {
  for (int i = 0; i < 26; ++i) {
    if ((unitMask >> i) == 1) return std::string(1, static_cast<char>('A' + i)) + ":/";
  }
  return {};
}

bool MediaChangeOfDeviceMessage(WPARAM event, LPARAM data, MediaChange& change) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return false;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
  // The size check comes before the cast, so a record shorter than DEV_BROADCAST_VOLUME is never
  // read as one.
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_VOLUME ||
      header->dbch_size < sizeof(DEV_BROADCAST_VOLUME)) {
    return false;
  }
  const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header);
  change.mounted = event == DBT_DEVICEARRIVAL;
  // Example: a mask of 0x10 (bit 4) gives "E:/".
  change.mountPoint = DriveRootOfUnitMask(volume->dbcv_unitmask);
  return true;
}

void Win32MediaWatch::Start(Callback callback) {
  if (window_) return;
  callback_ = std::move(callback);
  window_ = std::make_unique<win32::BroadcastWindow>(
      L"Brivak media watch", [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (message != WM_DEVICECHANGE) return false;
        MediaChange change;
        if (MediaChangeOfDeviceMessage(wParam, lParam, change) && callback_) callback_(change);
        // Every WM_DEVICECHANGE is answered TRUE and handled here, even events that are not volume
        // changes.
        result = TRUE;
        return true;
      });
}

void Win32MediaWatch::Stop() {
  window_.reset();
  callback_ = nullptr;
}

std::vector<std::string> Win32MediaWatch::MountPoints() const {
  std::vector<std::string> points;
  const DWORD drives = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if ((drives & (1u << i)) == 0) continue;
    // GetDriveTypeW takes the root with a backslash, e.g. L"E:\\", while the returned form uses
    // "/".
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
    const UINT type = ::GetDriveTypeW(root);
    if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM) {
      points.push_back(std::string(1, static_cast<char>('A' + i)) + ":/");
    }
  }
  return points;
}

}  // namespace brivak::platform
