/*
 * Keeps one black topmost popup per monitor and, from construction on, low-level keyboard and
 * mouse hooks plus foreground and show window-event hooks. The static callbacks reach the object
 * only through g_screens, which is set before any window or hook exists and cleared after every
 * hook is removed. Map and Raise both go through Show, which refits the covers to the monitors and
 * restacks them; Unmap hides them and ends the input hold. The input hooks swallow events while
 * holding_ is set, and WindowEvent sets windowAbove_, which TakeWindowAbove reads and clears.
 */
#include "proj/watchdog/win32/WatchdogScreens.h"

#include <algorithm>

namespace brivak::watchdog {

namespace {

constexpr const wchar_t* kCoverClass = L"BrivakWatchdogCover";
// Set in the constructor before the covers are made, since creating a window sends messages to
// CoverProc at once.
WatchdogScreens* g_screens = nullptr;

// Collects each monitor's rectangle into the vector passed as `data`; a monitor whose info cannot
// be read is skipped, and TRUE keeps the enumeration going.
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (::GetMonitorInfoW(monitor, &info))
    reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
  return TRUE;
}

}  // namespace

WatchdogScreens::WatchdogScreens() {
  g_screens = this;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &WatchdogScreens::CoverProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kCoverClass;
  ::RegisterClassExW(&windowClass);
  // shown_ is still false here, so the covers are created and placed but stay hidden.
  Fit();
  keyboardHook_ =
      ::SetWindowsHookExW(WH_KEYBOARD_LL, &WatchdogScreens::KeyboardProc, ::GetModuleHandleW(nullptr), 0);
  mouseHook_ = ::SetWindowsHookExW(WH_MOUSE_LL, &WatchdogScreens::MouseProc, ::GetModuleHandleW(nullptr), 0);
  // Out-of-context events are delivered on this thread through its messages; events from this
  // process, such as the covers being shown, never arrive.
  const DWORD flags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
  foregroundHook_ = ::SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                      &WatchdogScreens::WindowEvent, 0, 0, flags);
  showHook_ = ::SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_SHOW, nullptr, &WatchdogScreens::WindowEvent,
                                0, 0, flags);
}

WatchdogScreens::~WatchdogScreens() {
  // Hooks go first, so no callback runs while the covers are destroyed or after g_screens is
  // cleared.
  if (showHook_ != nullptr) ::UnhookWinEvent(showHook_);
  if (foregroundHook_ != nullptr) ::UnhookWinEvent(foregroundHook_);
  if (mouseHook_ != nullptr) ::UnhookWindowsHookEx(mouseHook_);
  if (keyboardHook_ != nullptr) ::UnhookWindowsHookEx(keyboardHook_);
  for (HWND cover : covers_) ::DestroyWindow(cover);
  g_screens = nullptr;
}

void WatchdogScreens::Fit() {
  std::vector<RECT> monitors;
  ::EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  // Surplus covers are destroyed from the back: with three covers and two monitors, the third
  // goes.
  while (covers_.size() > monitors.size()) {
    ::DestroyWindow(covers_.back());
    covers_.pop_back();
  }
  while (covers_.size() < monitors.size()) {
    HWND cover = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kCoverClass,
                                   L"Brivak watchdog cover", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    // After a failed creation there are fewer covers than monitors; the loop below positions only
    // the covers that exist, so monitors[i] stays in range.
    if (cover == nullptr) break;
    covers_.push_back(cover);
  }
  for (std::size_t i = 0; i < covers_.size(); ++i) {
    // Cover i takes monitor i in enumeration order; a monitor from left -1920 to right 0 gives a
    // width of 1920.
    const RECT& r = monitors[i];
    ::SetWindowPos(covers_[i], HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOACTIVATE | (shown_ ? SWP_SHOWWINDOW : 0));
  }
}

bool WatchdogScreens::Ours(HWND window) const {
  return std::find(covers_.begin(), covers_.end(), window) != covers_.end();
}

HWND WatchdogScreens::LowestTopmost() const {
  HWND lowest = nullptr;
  for (HWND window = ::GetTopWindow(nullptr); window != nullptr; window = ::GetWindow(window, GW_HWNDNEXT)) {
    // Topmost windows come first in the Z order, so the walk ends at the first window that is not
    // topmost.
    if ((::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0) break;
    // Hidden windows and the covers are skipped; the last match kept is the lowest foreign topmost
    // window.
    if (::IsWindowVisible(window) && !Ours(window)) lowest = window;
  }
  return lowest;
}

void WatchdogScreens::Show(HWND above) {
  // Set before Fit so that any cover Fit creates is shown as well.
  shown_ = true;
  Fit();
  for (HWND cover : covers_) {
    ::SetWindowPos(cover, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::UpdateWindow(cover);
  }
  ::GdiFlush();
}

// Beneath the topmost windows shown now (the lock's own covers, shown for the request): a window
// shown on top would show what lay beneath it until this process has painted it, where the lock's
// covers are black already. The lock screen, shown afterwards, lies above.
void WatchdogScreens::Map() {
  HWND lowest = LowestTopmost();
  // With no foreign topmost window, the covers go above every window.
  Show(lowest != nullptr ? lowest : HWND_TOPMOST);
}

void WatchdogScreens::Raise() {
  Show(HWND_TOPMOST);
}

void WatchdogScreens::Unmap() {
  shown_ = false;
  // Hiding also ends the hold, so no input is swallowed while nothing covers the screen.
  holding_ = false;
  for (HWND cover : covers_) ::ShowWindow(cover, SW_HIDE);
}

bool WatchdogScreens::TakeWindowAbove() {
  // Read and cleared together: several events between two calls give one true.
  const bool above = windowAbove_;
  windowAbove_ = false;
  return above;
}

LRESULT CALLBACK WatchdogScreens::CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DISPLAYCHANGE:
      // WM_DISPLAYCHANGE reaches every top-level window, so only the first cover refits, once per
      // change; Fit destroys covers only from the back.
      if (g_screens != nullptr && !g_screens->covers_.empty() && g_screens->covers_.front() == window) {
        g_screens->Fit();
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(window, &ps);
      ::FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
      ::EndPaint(window, &ps);
      return 0;
    }
    case WM_SETCURSOR:
      ::SetCursor(nullptr);  // no pointer over the covers
      return TRUE;
    case WM_MOUSEACTIVATE:
      // A click does not activate the cover, matching WS_EX_NOACTIVATE.
      return MA_NOACTIVATE;
    case WM_CLOSE:
      // Not passed to DefWindowProc, which would destroy the window.
      return 0;  // the watchdog alone takes its covers away
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT CALLBACK WatchdogScreens::KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  // A nonzero result discards the event; codes other than HC_ACTION, and all events while not
  // holding, go on to the next hook.
  if (code == HC_ACTION && g_screens != nullptr && g_screens->holding_) return 1;
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK WatchdogScreens::MouseProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && g_screens != nullptr && g_screens->holding_) return 1;
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK WatchdogScreens::WindowEvent(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD,
                                           DWORD) {
  // Show events also arrive for objects inside windows, such as carets and menus; only whole
  // windows count.
  if (g_screens == nullptr || object != OBJID_WINDOW || window == nullptr) return;
  // Child windows are skipped: only a top-level window can lie above the covers.
  if (::GetAncestor(window, GA_ROOT) != window || g_screens->Ours(window)) return;
  g_screens->windowAbove_ = true;
}

}  // namespace brivak::watchdog
