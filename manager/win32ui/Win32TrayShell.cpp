#include "manager/win32ui/Win32TrayShell.h"

#include <shellapi.h>

#include <cwchar>
#include <stdexcept>

#include "platform/win32/WinText.h"

namespace brivak::manager::win32ui {

namespace {

using platform::win32::ErrorText;
using platform::win32::Widen;

constexpr wchar_t kWindowClass[] = L"TBrivakManagerTray";
constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT kPostedMessage = WM_APP + 2;
constexpr UINT kStopMessage = WM_APP + 3;
constexpr UINT kIconId = 1;
constexpr UINT_PTR kOpenConsoleItem = 1;
constexpr UINT_PTR kQuitItem = 2;

// Ctrl+C, Ctrl+Break or the console closed: the program quits through its loop.
HWND g_stopWindow = nullptr;  // set once before the handler is installed, read by the handler

BOOL WINAPI ConsoleStop(DWORD) {
  if (g_stopWindow != nullptr) PostMessageW(g_stopWindow, kStopMessage, 0, 0);
  return TRUE;
}

}  // namespace

Win32TrayShell::Win32TrayShell() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32TrayShell::WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);  // a second shell in one process finds it registered
  window_ = CreateWindowExW(0, kWindowClass, L"Brivak Manager", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                            instance, this);
  if (window_ == nullptr)
    throw std::runtime_error("No window for the tray icon: " + ErrorText(GetLastError()));
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  g_stopWindow = window_;
  // Started from the Start menu, the program got a console window of its own, which would stay
  // open beside the icon: it is let go. Started from a console, or with its output taken (a file,
  // a pipe), the console stays, with Ctrl+C to quit.
  DWORD attached[2];
  const bool outputToConsole = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_CHAR;
  if (outputToConsole && GetConsoleProcessList(attached, 2) == 1) {
    consoleReleased_ = FreeConsole() != FALSE;
  } else {
    SetConsoleCtrlHandler(&ConsoleStop, TRUE);
  }
}

Win32TrayShell::~Win32TrayShell() {
  SetConsoleCtrlHandler(&ConsoleStop, FALSE);
  g_stopWindow = nullptr;
  if (iconShown_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  DestroyWindow(window_);
}

void Win32TrayShell::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  PostMessageW(window_, kPostedMessage, 0, 0);
}

void Win32TrayShell::RunPosted() {
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
  }
}

bool Win32TrayShell::AddIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = kIconMessage;
  // The program's own icon (resource 1), else the system's application icon.
  data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  if (data.hIcon == nullptr) data.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  wcsncpy(data.szTip, hint_.c_str(), sizeof data.szTip / sizeof data.szTip[0] - 1);
  iconShown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  return iconShown_;
}

bool Win32TrayShell::ShowIcon(const std::string& hint, Menu menu) {
  hint_ = Widen(hint);
  menu_ = std::move(menu);
  return AddIcon();
}

void Win32TrayShell::ShowMenu() {
  HMENU popup = CreatePopupMenu();
  AppendMenuW(popup, MF_STRING, kOpenConsoleItem, L"&Open console");
  AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(popup, MF_STRING, kQuitItem, L"&Quit");
  SetMenuDefaultItem(popup, static_cast<UINT>(kOpenConsoleItem), FALSE);
  POINT at{};
  GetCursorPos(&at);
  SetForegroundWindow(window_);  // so that the menu closes when the user clicks elsewhere
  const UINT_PTR chosen = static_cast<UINT_PTR>(
      TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
  PostMessageW(window_, WM_NULL, 0, 0);
  DestroyMenu(popup);
  if (chosen == kOpenConsoleItem && menu_.openConsole) menu_.openConsole();
  if (chosen == kQuitItem && menu_.quit) menu_.quit();
}

void Win32TrayShell::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32TrayShell::Quit() {
  PostQuitMessage(0);
}

bool Win32TrayShell::OpenInSystemBrowser(const std::string& url) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", Widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

void Win32TrayShell::ShowError(const std::string& text) {
  // Started from a console (or with its output taken), the error line has been written there.
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (!consoleReleased_ && error != nullptr && error != INVALID_HANDLE_VALUE) return;
  MessageBoxW(nullptr, Widen(text).c_str(), L"Brivak Manager", MB_OK | MB_ICONERROR);
}

LRESULT CALLBACK Win32TrayShell::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32TrayShell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && self->window_ == window) return self->Handle(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32TrayShell::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPostedMessage) {
    RunPosted();
    return 0;
  }
  if (message == kStopMessage || message == WM_ENDSESSION) {
    if (message == kStopMessage || wParam != FALSE) Quit();
    return 0;
  }
  if (message == kIconMessage) {
    switch (LOWORD(lParam)) {
      case WM_LBUTTONDBLCLK:
        if (menu_.openConsole) menu_.openConsole();
        break;
      case WM_RBUTTONUP:
      case WM_CONTEXTMENU:
        ShowMenu();
        break;
      default:
        break;
    }
    return 0;
  }
  if (taskbarCreated_ != 0 && message == taskbarCreated_) {
    if (iconShown_) AddIcon();  // the shell restarted: the icon is shown again
    return 0;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace brivak::manager::win32ui
