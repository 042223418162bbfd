/*
 * Creates a hidden tool window whose messages go to a handler. The object's pointer, passed at
 * creation, is kept in the window's user data; WindowProc reads it for every message, and the
 * destructor clears it.
 */
#include "platform/win32/Win32BroadcastWindow.h"

namespace brivak::platform::win32 {
namespace {

constexpr wchar_t kClassName[] = L"BrivakSystemNotices";

}  // namespace

BroadcastWindow::BroadcastWindow(const wchar_t* title, Handler handler) : handler_(std::move(handler)) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &BroadcastWindow::WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when registered before
  // Never shown: a tool window without a taskbar button, off every monitor.
  window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, title, WS_POPUP, -32000, -32000, 1, 1, nullptr,
                              nullptr, windowClass.hInstance, this);
}

BroadcastWindow::~BroadcastWindow() {
  // Clearing the user data first sends the messages that DestroyWindow produces to DefWindowProcW
  // rather than to this object's handler.
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

LRESULT CALLBACK BroadcastWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the this pointer passed to CreateWindowExW; messages that arrive before it
  // find null user data and go straight to DefWindowProcW.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<BroadcastWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  LRESULT result = 0;
  if (self != nullptr && self->handler_ && self->handler_(message, wParam, lParam, result)) return result;
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace brivak::platform::win32
