/*
 * Shows the lock screen's saver. Start first stops any earlier one, then either opens a black
 * topmost window over the whole virtual screen with the cursor hidden, or starts the .scr file
 * with "/s". Watch posts a check to the main loop every kSaverWatchInterval and posts it again
 * while the saver runs. When the saver has stopped, the check calls Ended, which clears everything
 * and runs the `ended` callback once. Stop empties ended_, so any check still pending does
 * nothing.
 */
#include "proj/win32ui/Win32SaverDisplay.h"

#include <cstdlib>

#include "platform/win32/Win32SaverFiles.h"
#include "proj/core/idle/ScreenSavers.h"

namespace brivak::win32ui {

namespace {

constexpr const wchar_t* kBlankClass = L"BrivakBlankSaver";
// A pointer that moves less than this (a jitter of the device) does not end the blank saver.
constexpr int kMoveThreshold = 4;

}  // namespace

Win32SaverDisplay::Win32SaverDisplay(app::MainLoop& loop, const platform::ProcessList& processes)
    : loop_(loop), processes_(processes) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32SaverDisplay::BlankProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kBlankClass;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when registered before
}

Win32SaverDisplay::~Win32SaverDisplay() {
  *alive_ = nullptr;
  Stop();
}

bool Win32SaverDisplay::Start(const std::string& path, std::function<void()> ended) {
  Stop();
  // An empty path also selects the blank window.
  if (path.empty() || core::IsBlankSaver(path)) {
    // The virtual screen's origin can be negative: with a monitor left of the primary one, left is
    // for example -1920.
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    blank_ = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kBlankClass, L"Blank Screen",
                               WS_POPUP | WS_VISIBLE, left, top, ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                               ::GetSystemMetrics(SM_CYVIRTUALSCREEN), nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    if (blank_ == nullptr) return false;
    ::SetWindowLongPtrW(blank_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::GetCursorPos(&blankCursor_);
    ::ShowCursor(FALSE);
    ::SetForegroundWindow(blank_);
    ::SetFocus(blank_);
  } else {
    process_ = platform::Win32SaverFiles::Start(path, "/s");
    if (!process_.Valid()) return false;
  }
  // ended_ is only set after a successful start, so a failed start leaves no callback and no
  // watch.
  ended_ = std::move(ended);
  Watch();
  return true;
}

void Win32SaverDisplay::Stop() {
  // Clearing the callback first is what cancels a pending check: that check finds ended_ empty and
  // stops.
  ended_ = {};
  if (blank_ != nullptr) {
    HWND window = blank_;
    // blank_ is cleared before DestroyWindow, so input reaching BlankProc during destruction fails
    // the blank_ == window test and cannot call Ended again.
    blank_ = nullptr;
    ::DestroyWindow(window);
    ::ShowCursor(TRUE);
  }
  if (process_.Valid()) {
    // The saver is this program's child: ended with the lock or replaced by another.
    if (::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.Get(), 0);
    process_.Reset();
  }
}

bool Win32SaverDisplay::Running() const {
  return blank_ != nullptr || (process_.Valid() && ::WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT);
}

bool Win32SaverDisplay::MouseMoved() {
  POINT now{};
  ::GetCursorPos(&now);
  // The first call always counts as a move. There is no threshold here, so any change of even one
  // pixel counts.
  const bool moved = !haveCursor_ || now.x != lastCursor_.x || now.y != lastCursor_.y;
  lastCursor_ = now;
  haveCursor_ = true;
  return moved;
}

bool Win32SaverDisplay::ProcessRunning(const std::string& fileName) const {
  return platform::HasProcessNamed(processes_.Snapshot(), fileName);
}

// The handle is written in decimal: a window 0x1A2B gives "/p 6699".
platform::win32::UniqueHandle Win32SaverDisplay::Preview(const std::string& path, HWND window) {
  return platform::Win32SaverFiles::Start(
      path,
      "/p " + std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window))));
}

void Win32SaverDisplay::Watch() {
  std::weak_ptr<Win32SaverDisplay*> alive = alive_;
  loop_.PostAfter(kSaverWatchInterval, [alive] {
    const auto self = alive.lock();
    if (!self || *self == nullptr) return;
    Win32SaverDisplay& display = **self;
    if (!display.ended_) return;  // stopped meanwhile
    if (display.Running()) {
      display.Watch();
      return;
    }
    display.Ended();
  });
}

void Win32SaverDisplay::Ended() {
  // The callback is moved out because Stop empties ended_. Running it only after Stop lets it
  // start another saver safely.
  std::function<void()> ended = std::move(ended_);
  Stop();
  if (ended) ended();
}

LRESULT CALLBACK Win32SaverDisplay::BlankProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32SaverDisplay*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (self != nullptr && self->blank_ == window) self->Ended();
      return 0;
    case WM_MOUSEMOVE: {
      POINT now{};
      ::GetCursorPos(&now);
      // This uses the position saved at Start, checked on each axis: a drift of 4 pixels keeps the
      // screen black, and 5 pixels ends it.
      if (self != nullptr && self->blank_ == window &&
          (std::abs(now.x - self->blankCursor_.x) > kMoveThreshold ||
           std::abs(now.y - self->blankCursor_.y) > kMoveThreshold)) {
        self->Ended();
      }
      return 0;
    }
    case WM_CLOSE:
      // Closing is refused, so the window only goes away through Stop's DestroyWindow.
      return 0;  // closed by input or by its owner only
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace brivak::win32ui
