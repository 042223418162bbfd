/*
 * Keeps black, topmost, never-activated popup windows over the display monitors. With skipPrimary
 * set it uses the covers core::PlanCoverage returns; otherwise it makes one per monitor.
 * Win32Monitors lists the monitors through the AddMonitor callback. Fit compares the wanted
 * rectangles with the current windows' rectangles through core::DiffCovers, then reuses, creates
 * or destroys windows to match. Each created window stores its Win32Covers in GWLP_USERDATA so
 * WindowProc can call Fit when the display changes. shown_, set by Show and Hide, decides whether
 * windows that Fit places are shown.
 */
#include "proj/win32ui/Win32Covers.h"

namespace brivak::win32ui {

namespace {

// Window class of every cover, registered in the constructor and used again by CreateWindowExW in
// Fit.
constexpr const wchar_t* kCoverClass = L"BrivakCover";

// EnumDisplayMonitors callback; `data` is the vector Win32Monitors passes as LPARAM. A monitor
// whose info cannot be read is skipped, and returning TRUE keeps the enumeration going. rcMonitor
// edges become left/top/width/height, e.g. {1920,0,3840,1080} becomes {1920,0,1920,1080}.
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!::GetMonitorInfoW(monitor, &info)) return TRUE;
  const RECT& r = info.rcMonitor;
  auto* monitors = reinterpret_cast<std::vector<core::MonitorInfo>*>(data);
  monitors->push_back(
      {{r.left, r.top, r.right - r.left, r.bottom - r.top}, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
  return TRUE;
}

// A failed GetWindowRect leaves the zeroed RECT, so the cover counts as an empty rectangle in the
// diff.
core::ScreenRect RectOf(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Moves and sizes a cover, keeps it topmost and does not activate it; visibility is left
// unchanged.
void Place(HWND window, const core::ScreenRect& rect) {
  ::SetWindowPos(window, HWND_TOPMOST, rect.left, rect.top, rect.width, rect.height, SWP_NOACTIVATE);
}

}  // namespace

std::vector<core::MonitorInfo> Win32Monitors() {
  std::vector<core::MonitorInfo> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

Win32Covers::Win32Covers(bool skipPrimary) : skipPrimary_(skipPrimary) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32Covers::WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kCoverClass;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when registered before
  // shown_ is still false here, so the first covers are created hidden.
  Fit();
}

Win32Covers::~Win32Covers() {
  for (HWND window : windows_) ::DestroyWindow(window);
}

LRESULT CALLBACK Win32Covers::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DISPLAYCHANGE: {
      // GWLP_USERDATA holds the owner that Fit stored right after creating the window; it is null
      // before that.
      auto* self = reinterpret_cast<Win32Covers*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
      // Every cover gets the message; the first one that is still ours refits them all once.
      if (self != nullptr && !self->windows_.empty() && self->windows_.front() == window) self->Fit();
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(window, &ps);
      ::FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
      ::EndPaint(window, &ps);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_CLOSE:
      return 0;  // a cover is closed by its owner only
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

void Win32Covers::Fit() {
  const std::vector<core::MonitorInfo> monitors = Win32Monitors();
  std::vector<core::CoverageCover> wanted;
  if (skipPrimary_) {
    wanted = core::PlanCoverage(monitors).covers;
  } else {
    // Without skipPrimary, index i is paired with the full rectangle of monitor i.
    for (std::size_t i = 0; i < monitors.size(); ++i) wanted.push_back({i, monitors[i].rect});
  }
  std::vector<core::ScreenRect> current;
  for (HWND window : windows_) current.push_back(RectOf(window));
  // DiffCovers chooses, for each wanted place, a current window to reuse (an index into windows_)
  // or none, and lists the indexes to release.
  const core::CoverDiff diff = core::DiffCovers(current, wanted);

  std::vector<HWND> next;
  for (const core::CoverSlot& slot : diff.places) {
    HWND window = nullptr;
    if (slot.reuse) {
      window = windows_[*slot.reuse];
    } else {
      window = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kCoverClass, L"",
                                 WS_POPUP, slot.rect.left, slot.rect.top, slot.rect.width, slot.rect.height,
                                 nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
      // A failed creation leaves that place uncovered; the window is not added to next.
      if (window == nullptr) continue;
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    Place(window, slot.rect);
    // New and reused covers follow the current Show/Hide state.
    if (shown_) ::ShowWindow(window, SW_SHOWNOACTIVATE);
    next.push_back(window);
  }
  // Released windows are destroyed only after every place is filled, because the indexes refer to
  // the old windows_.
  for (std::size_t index : diff.release) ::DestroyWindow(windows_[index]);
  windows_ = std::move(next);
}

void Win32Covers::Show() {
  shown_ = true;
  // NOMOVE and NOSIZE with SWP_SHOWWINDOW raise each cover to the top of the topmost band and show
  // it without activation; UpdateWindow then paints it at once.
  for (HWND window : windows_) {
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::UpdateWindow(window);
  }
}

void Win32Covers::Hide() {
  shown_ = false;
  // The windows are kept, so a later Fit still places them but leaves them hidden.
  for (HWND window : windows_) ::ShowWindow(window, SW_HIDE);
}

}  // namespace brivak::win32ui
