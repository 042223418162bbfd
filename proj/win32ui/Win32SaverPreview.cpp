#include "proj/win32ui/Win32SaverPreview.h"

#include <windows.h>

#include <cstdint>
#include <string>

#include "proj/core/idle/SaverPreview.h"

namespace brivak::win32ui {

namespace {

// WM_USER + 85: asks a preview window of the launcher to stop.
constexpr UINT kStopLauncherPreview = WM_USER + 85;

// The launcher leaves its preview window's handle in HKEY_CURRENT_USER\Brivak 3.0\Security "sll".
void StopLauncherPreview() {
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Brivak 3.0\\Security", 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  DWORD sll = 0;
  DWORD size = sizeof sll;
  DWORD type = 0;
  if (::RegQueryValueExW(key, L"sll", nullptr, &type, reinterpret_cast<BYTE*>(&sll), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && sll != 0) {
    // Posted, not sent: a launcher that hangs must not hold the preview.
    HWND launcher = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(sll));
    if (::IsWindow(launcher)) ::PostMessageW(launcher, kStopLauncherPreview, 0, 0);
  }
  const DWORD zero = 0;
  ::RegSetValueExW(key, L"sll", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
  ::RegCloseKey(key);
}

// One frame; false once the window is gone.
bool PaintFrame(HWND window) {
  if (!::IsWindow(window)) return false;
  HDC dc = ::GetDC(window);
  if (dc == nullptr) return false;
  if (::WindowFromDC(dc) != window) {
    ::ReleaseDC(window, dc);
    return false;
  }
  RECT client{};
  ::GetClientRect(window, &client);
  const RECT band{0, core::kPreviewBandTop, client.right + core::kPreviewBandExtra, core::kPreviewBandBottom};
  ::FillRect(dc, &band, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  ::SetTextColor(dc, RGB(0, 255, 0));
  ::SetBkColor(dc, RGB(0, 0, 0));
  ::SetBkMode(dc, OPAQUE);
  ::TextOutA(dc, core::kPreviewTextLeft, core::kPreviewBandTop, core::kPreviewText,
             static_cast<int>(std::char_traits<char>::length(core::kPreviewText)));
  ::ReleaseDC(window, dc);
  return true;
}

}  // namespace

bool LauncherPreviewExists() {
  return ::FindWindowW(L"TevBLW", L"BrivakLaunchSP") != nullptr;
}

bool PaintSaverPreview(std::uint64_t handle) {
  if (handle == 0) return false;
  HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
  StopLauncherPreview();
  while (PaintFrame(window)) ::Sleep(core::kPreviewIntervalMs);  // the preview's 100 ms frame timer
  return true;
}

}  // namespace brivak::win32ui
