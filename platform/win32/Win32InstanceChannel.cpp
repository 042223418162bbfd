/*
 * Listen starts a listener thread, which creates a hidden top-level window named title_ and runs
 * its message loop. WindowProc passes protocol messages to handler_. Send finds a window with that
 * title and delivers with SendMessageTimeoutW. StopListening posts kStopListening: the window is
 * destroyed, WM_DESTROY ends the loop and the thread is joined. The window keeps a pointer to
 * handler_, so handler_ must stay in place while the window lives.
 */
#include "platform/win32/Win32InstanceChannel.h"

#include <algorithm>
#include <cstdint>

#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

// Asks the listener thread to destroy its window and end its loop.
constexpr UINT kStopListening = WM_APP + 1;

bool ForHandler(UINT message) {
  // Covers the application range from WM_USER to 0xBFFF, without the stop message, plus two system
  // messages. WM_APP + 1 therefore never reaches the handler.
  return (message >= WM_USER && message <= 0xBFFF && message != kStopListening) ||
         message == WM_SETTINGCHANGE || message == WM_QUERYENDSESSION;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (message == kStopListening) {
    ::DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  if (ForHandler(message)) {
    auto* handler = reinterpret_cast<InstanceChannel::Handler*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (handler != nullptr && *handler) {
      // The protocol's parameters are 32-bit numbers.
      (*handler)(
          InstanceMessage{message, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam)});
    }
    if (message == WM_QUERYENDSESSION) return TRUE;  // the session may end; the handler closes the program
    // A reply of 1 tells the sender the message was taken. WM_SETTINGCHANGE lies below WM_USER and
    // goes on to the default procedure.
    if (message >= WM_USER) return 1;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

Win32InstanceChannel::Win32InstanceChannel(std::string title, std::string windowClass)
    : title_(std::move(title)), class_(std::move(windowClass)) {}

Win32InstanceChannel::~Win32InstanceChannel() {
  StopListening();
}

bool Win32InstanceChannel::Listen(Handler handler) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (thread_.joinable()) return false;
  handler_ = std::move(handler);
  std::promise<bool> ready;
  std::future<bool> created = ready.get_future();
  // `ready` lives in this frame. The wait on `created` below keeps it alive until Run has set it.
  thread_ = std::thread([this, &ready] { Run(ready); });
  if (created.get()) return true;
  // After a failed window the thread has already returned. Joining it lets a later Listen start
  // again.
  thread_.join();
  return false;
}

void Win32InstanceChannel::Run(std::promise<bool>& ready) {
  // Set first, so a StopListening called from the handler on this thread knows not to join itself.
  listenerId_ = std::this_thread::get_id();
  const std::wstring className = win32::Widen(class_);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className.c_str();
  ::RegisterClassExW(&windowClass);  // fails harmlessly when this process registered it before
  // A top-level window (FindWindow does not see message-only windows), never shown.
  HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, className.c_str(), win32::Widen(title_).c_str(), WS_POPUP,
                                  0, 0, 0, 0, nullptr, nullptr, windowClass.hInstance, &handler_);
  window_ = window;
  ready.set_value(window != nullptr);  // `ready` is not touched after this
  if (window == nullptr) return;
  MSG msg;
  // GetMessageW returns 0 on the WM_QUIT from WM_DESTROY and -1 on an error, and either one ends
  // the loop.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  window_ = nullptr;
}

void Win32InstanceChannel::StopListening() {
  // Joining here would wait on this very thread. The stop is only posted, and the loop takes it
  // after the handler returns.
  if (listenerId_.load() == std::this_thread::get_id()) {
    if (void* window = window_.load()) ::PostMessageW(static_cast<HWND>(window), kStopListening, 0, 0);
    return;
  }
  std::lock_guard<std::mutex> guard(mutex_);
  if (!thread_.joinable()) return;
  // A null window_ means the loop has already ended, so the join returns without posting.
  if (void* window = window_.load()) ::PostMessageW(static_cast<HWND>(window), kStopListening, 0, 0);
  thread_.join();
  listenerId_ = std::thread::id();
}

SendResult Win32InstanceChannel::Send(const InstanceMessage& message, std::chrono::milliseconds timeout) {
  HWND window = ::FindWindowW(nullptr, win32::Widen(title_).c_str());
  if (window == nullptr) return SendResult::NoInstance;
  DWORD_PTR result = 0;
  // A zero or negative timeout becomes 1 ms: 0 or -5 both turn into 1.
  const UINT ms = static_cast<UINT>(std::max<std::int64_t>(1, timeout.count()));
  // A zero return is reported as TimedOut whatever its cause. SMTO_ABORTIFHUNG makes a hung target
  // fail without waiting out the timeout.
  if (::SendMessageTimeoutW(window, message.message, message.wParam, message.lParam, SMTO_ABORTIFHUNG, ms,
                            &result) != 0) {
    return SendResult::Delivered;
  }
  return SendResult::TimedOut;
}

}  // namespace brivak::platform
