/*
 * Open makes a hidden message-only window, and Pump drains the WM_HOTKEY messages posted to it.
 * ids_ holds each id that RegisterHotKey accepted, so Unregister, UnregisterAll and Pump act on
 * those ids only.
 */
#include "platform/win32/Win32HotkeyRegistrar.h"

#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

constexpr wchar_t kClassName[] = L"BrivakHotkeys";

HWND Window(void* window) {
  return static_cast<HWND>(window);
}

}  // namespace

std::unique_ptr<Win32HotkeyRegistrar> Win32HotkeyRegistrar::Open() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // The default procedure is enough, because Pump takes WM_HOTKEY with PeekMessage instead of
  // dispatching it.
  windowClass.lpfnWndProc = ::DefWindowProcW;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when registered before
  HWND window = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
  if (window == nullptr) return nullptr;
  return std::unique_ptr<Win32HotkeyRegistrar>(new Win32HotkeyRegistrar(window));
}

Win32HotkeyRegistrar::~Win32HotkeyRegistrar() {
  UnregisterAll();
  ::DestroyWindow(Window(window_));
}

bool Win32HotkeyRegistrar::Register(int id, std::uint32_t virtualKey, std::uint32_t modifiers) {
  // Drops any old binding of the id first, so a Register that fails leaves the id unregistered.
  Unregister(id);
  if (virtualKey == 0 || virtualKey > 254) return false;
  // Any bit beyond the four modifiers is dropped here.
  const UINT flags = modifiers & (hotkey::kAlt | hotkey::kControl | hotkey::kShift | hotkey::kWin);
  if (!::RegisterHotKey(Window(window_), id, flags, virtualKey)) return false;
  ids_[id] = true;
  return true;
}

void Win32HotkeyRegistrar::Unregister(int id) {
  if (ids_.erase(id) != 0) ::UnregisterHotKey(Window(window_), id);
}

void Win32HotkeyRegistrar::UnregisterAll() {
  for (const auto& [id, registered] : ids_) ::UnregisterHotKey(Window(window_), id);
  ids_.clear();
}

int Win32HotkeyRegistrar::Pump() {
  int delivered = 0;
  MSG msg;
  // Removes only this window's WM_HOTKEY messages and leaves every other message for the thread's
  // loop.
  while (::PeekMessageW(&msg, Window(window_), WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) {
    const int id = static_cast<int>(msg.wParam);
    // The message is dropped and not counted when its id was unregistered after it was posted, or
    // when no callback is set.
    if (ids_.count(id) != 0 && callback_) {
      callback_(id);
      ++delivered;
    }
  }
  return delivered;
}

}  // namespace brivak::platform
