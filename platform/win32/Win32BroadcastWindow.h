// A hidden top-level window of the calling thread for the messages the system sends to every
// top-level window (WM_POWERBROADCAST, WM_DEVICECHANGE); message-only windows do not get them.
//
// Threading: made, used and destroyed on one thread, whose message loop delivers the messages; the
// handler runs there.
#pragma once

#include <windows.h>

#include <functional>

namespace brivak::platform::win32 {

class BroadcastWindow {
 public:
  // The message, its wParam and lParam; true: handled, and `result` is the answer.
  using Handler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;
  // `title` names the window (tests and tools find it by its class "BrivakSystemNotices" and title).
  BroadcastWindow(const wchar_t* title, Handler handler);
  ~BroadcastWindow();
  BroadcastWindow(const BroadcastWindow&) = delete;
  BroadcastWindow& operator=(const BroadcastWindow&) = delete;

  // Null when the window could not be made.
  HWND Handle() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  Handler handler_;
  HWND window_ = nullptr;
};

}  // namespace brivak::platform::win32
