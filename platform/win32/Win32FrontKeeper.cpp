/*
 * Start installs a foreground hook and a thread timer and points g_keeper at this keeper. Both
 * callbacks reach Answer through that pointer, and Answer counts each raise in raised_, which Pump
 * returns and resets. Stop undoes all three, and it clears g_keeper only while the pointer is
 * still this keeper, so a keeper started later is not cut off.
 */
#include "platform/win32/Win32FrontKeeper.h"

#include <vector>

namespace brivak::platform {

namespace {

Win32FrontKeeper* g_keeper = nullptr;  // the started keeper; UI thread only

bool Ours(HWND window) {
  // Stays 0 when the call finds no window, so such a window never counts as ours.
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  return process == ::GetCurrentProcessId();
}

// This program's visible topmost windows, highest first.
std::vector<HWND> OurWindows() {
  std::vector<HWND> windows;
  ::EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        // Returning TRUE keeps the walk going. The vector keeps EnumWindows' order, which Answer
        // treats as highest first.
        const bool topmost = (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        if (topmost && ::IsWindowVisible(window) && Ours(window)) {
          reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// The highest visible top-level window.
HWND TopVisible() {
  // Walks the Z order from the top and skips hidden windows, so an invisible window of another
  // program never counts as lying on top.
  for (HWND window = ::GetTopWindow(nullptr); window != nullptr; window = ::GetWindow(window, GW_HWNDNEXT)) {
    if (::IsWindowVisible(window)) return window;
  }
  return nullptr;
}

}  // namespace

Win32FrontKeeper::~Win32FrontKeeper() {
  Stop();
}

void Win32FrontKeeper::Start() {
  // A second Start does nothing, so the hook and the timer are never installed twice.
  if (started_) return;
  started_ = true;
  g_keeper = this;
  hook_ = ::SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                            &Win32FrontKeeper::OnForeground, 0, 0,
                            WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  // A timer without a window: the system makes up its id, and OnTimer runs from this thread's
  // message dispatch.
  timer_ = ::SetTimer(nullptr, 0, kCheckInterval, &Win32FrontKeeper::OnTimer);
  // Answers once right away, so a foreign foreground held before Start is handled without waiting
  // for the first tick.
  Answer(::GetForegroundWindow());
}

void Win32FrontKeeper::Stop() {
  if (!started_) return;
  started_ = false;
  if (hook_ != nullptr) ::UnhookWinEvent(hook_);
  if (timer_ != 0) ::KillTimer(nullptr, timer_);
  hook_ = nullptr;
  timer_ = 0;
  if (g_keeper == this) g_keeper = nullptr;
}

int Win32FrontKeeper::Pump() {
  // Read and reset: after two raises this returns 2, and the next call returns 0 unless another
  // raise came in between.
  const int raised = raised_;
  raised_ = 0;
  return raised;
}

bool Win32FrontKeeper::Answer(HWND foreground) {
  const std::vector<HWND> ours = OurWindows();
  // None of our windows is showing, so nothing is raised and nothing is counted.
  if (ours.empty()) return false;
  const HWND top = TopVisible();
  // Either case alone is enough: a foreign window may lie on top without the foreground, or hold
  // the foreground beneath ours.
  const bool foreignOnTop = top != nullptr && !Ours(top);
  const bool foreignForeground = foreground != nullptr && !Ours(foreground);
  if (!foreignOnTop && !foreignForeground) return false;
  // Lowest first: each one raised goes above the one before, so their order stays.
  for (auto it = ours.rbegin(); it != ours.rend(); ++it) {
    ::SetWindowPos(*it, HWND_TOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  }
  // ours.front() is the highest of our windows. When only the stacking was wrong, the foreground
  // is left as it is.
  if (foreignForeground) ::SetForegroundWindow(ours.front());
  ++raised_;
  return true;
}

void CALLBACK Win32FrontKeeper::OnForeground(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD,
                                             DWORD) {
  // Only events for whole windows count. WINEVENT_SKIPOWNPROCESS already keeps our own foreground
  // changes out.
  if (g_keeper != nullptr && object == OBJID_WINDOW) g_keeper->Answer(window);
}

void CALLBACK Win32FrontKeeper::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  // Passes the current foreground, so a window that covered ours without taking the foreground is
  // caught within one interval.
  if (g_keeper != nullptr) g_keeper->Answer(::GetForegroundWindow());
}

}  // namespace brivak::platform
