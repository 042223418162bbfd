/*
 * Runs the notification-area icon for the tray controller through a hidden top-level window, whose
 * procedure hands three things to Handle: the icon's callback message, the shell's TaskbarCreated
 * broadcast and a private console message. Icon and balloon requests go through Win32ShellIcon,
 * and their completion callbacks report refusals on the diagnostics console. Console events raised
 * on any thread are queued under consoleMutex_ and applied on the UI thread when kConsoleMessage
 * arrives. The constructor installs the controller's and the diagnostics' handlers. The destructor
 * clears them before it removes the icon and destroys the window.
 */
#include "proj/win32ui/Win32LockerTray.h"

#include <shellapi.h>

#include <cwchar>
#include <stdexcept>
#include <utility>

#include "common/UserList.h"
#include "platform/win32/WinText.h"
#include "proj/core/lock/PasswordPrompts.h"
#include "proj/core/remote/RemoteEvents.h"
#include "proj/win32ui/Win32PasswordPrompt.h"

namespace brivak::win32ui {

namespace {

using platform::win32::ErrorText;
using platform::win32::NativePath;
using platform::win32::Widen;

// Posted with no arguments: one message may drain several queued events, and a message that finds
// the queue already empty does nothing.
constexpr UINT kConsoleMessage = WM_APP + 2;  // console changes wait in consoleEvents_
constexpr wchar_t kHint[] = L"Brivak 3.0";

// Copies UTF-8 text into a fixed wide buffer and always ends it with a null, because wcsncpy
// leaves no terminator when the source fills the buffer; for a 64-character buffer, a
// 100-character title keeps only its first 63 characters.
template <std::size_t N>
void Copy(wchar_t (&to)[N], const std::string& utf8) {
  const std::wstring wide = Widen(utf8);
  std::wcsncpy(to, wide.c_str(), N - 1);
  to[N - 1] = L'\0';
}

// The popup menu of `items`; each chosen item's id is its index in `chosen` + 1.
HMENU MakeMenu(const std::vector<app::TrayMenuItem>& items, std::vector<const app::TrayMenuItem*>& chosen) {
  HMENU menu = ::CreatePopupMenu();
  for (const app::TrayMenuItem& item : items) {
    // Separators get id 0 and are not added to chosen, so they can never be looked up as a choice.
    if (item.IsSeparator()) {
      ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::wstring text = Widen(item.text);
    UINT flags = MF_STRING | (item.Enabled() ? MF_ENABLED : MF_GRAYED);
    // Submenus recurse into the same chosen list, so ids stay unique across the whole tree; the
    // submenu handle takes the place of the item's id, and DestroyMenu on the parent destroys it
    // too.
    if (item.IsSubmenu()) {
      HMENU submenu = MakeMenu(item.items, chosen);
      ::AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), text.c_str());
      continue;
    }
    if (item.checkable && item.Checked()) flags |= MF_CHECKED;
    // The pointer is pushed before the id is read, so ids start at 1 and 0 stays free for
    // TrackPopupMenu's nothing-chosen answer; after a separator and two items A and B, A gets id 1
    // and B gets id 2.
    chosen.push_back(&item);
    const auto id = static_cast<UINT>(chosen.size());
    ::AppendMenuW(menu, flags, id, text.c_str());
    // FALSE means the default is given by command id, not by position.
    if (item.isDefault) ::SetMenuDefaultItem(menu, id, FALSE);
  }
  return menu;
}

}  // namespace

Win32LockerTray::Win32LockerTray(app::TrayController& tray, Win32MainLoop& loop,
                                 platform::Processes& processes, core::Diagnostics& diagnostics,
                                 app::TrayWindows& windows)
    : tray_(tray),
      loop_(loop),
      processes_(processes),
      diagnostics_(diagnostics),
      windows_(windows),
      shellIcon_(std::make_unique<Win32ShellIcon>()) {
  // RegisterClassExW's result is not checked: when the class already exists, the window is still
  // made from it.
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32LockerTray::WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kTrayWindowClass;
  ::RegisterClassExW(&windowClass);
  // A hidden top-level window (not message-only): the shell's broadcasts (TaskbarCreated) reach it.
  window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, kTrayWindowClass, L"Brivak 3.0", WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, instance, this);
  // A failure throws, so a constructed tray always has a window; WindowProc has already stored
  // `this`, passed as the creation parameter, at WM_NCCREATE.
  if (window_ == nullptr)
    throw std::runtime_error("No window for the tray icon: " + ErrorText(::GetLastError()));
  // This is the value the shell broadcasts when the taskbar is recreated; 0 means the registration
  // failed, and Handle checks for it.
  taskbarCreated_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  // The program's icon resource 1 is used, and the stock application icon when that is missing.
  icon_ = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (icon_ == nullptr) icon_ = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION

  // The console follows the tray console; changes come from any thread and are applied here.
  console_.SetLines(diagnostics_.TrayConsole().Lines());
  // The handle is copied so that the observer, which may run on another thread, posts to the
  // window without reading the tray's members; events aimed at other consoles are dropped first.
  const HWND window = window_;
  diagnostics_.SetObserver([this, window](const core::ConsoleEvent& event) {
    if (event.target != core::ConsoleTarget::kTray) return;
    {
      // The lock covers only the push; the post follows after the lock is released, so the UI
      // thread can take the queue at once.
      std::lock_guard lock(consoleMutex_);
      consoleEvents_.push_back(event);
    }
    ::PostMessageW(window, kConsoleMessage, 0, 0);
  });
  console_.SetExitOnClick([this] { return tray_.ExitOnClick(); }, [this] { tray_.OnEndSession(); });
  tray_.SetStartupConsoleHandler([this](bool shown) {
    if (shown) {
      console_.ShowStartup();
    } else {
      console_.Hide();
    }
  });
  // When the program goes back to the tray, the controller's balloon text shows for 3 seconds.
  tray_.SetBackToTrayHandler([this] { ShowBalloon("Brivak 3.1", tray_.BalloonText(), 3); });
  tray_.SetBalloonHandlers([this](const std::string& title, const std::string& text,
                                  int seconds) { ShowBalloon(title, text, seconds); },
                           [this] { HideBalloon(); });
}

// The handlers are cleared first, so no controller or diagnostics callback can reach the tray
// while it is torn down; the icon is deleted only if it was ever asked for.
Win32LockerTray::~Win32LockerTray() {
  tray_.SetBackToTrayHandler({});
  tray_.SetStartupConsoleHandler({});
  tray_.SetBalloonHandlers({}, {});
  diagnostics_.SetObserver({});
  if (iconWanted_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kTrayIconId;
    shellIcon_->Call(NIM_DELETE, data);
  }
  shellIcon_.reset();  // the calls still waiting run first
  ::DestroyWindow(window_);
}

void Win32LockerTray::AfterFormCreate() {
  AddIcon();
  // A failed self-test leaves the console as the one way out: a click on it ends the program.
  if (tray_.ExitOnClick()) ShowConsole();
}

// Also called on each shell restart. iconWanted_ is set before the shell answers, so a refused add
// still counts as wanted and is tried again on the next TaskbarCreated.
void Win32LockerTray::AddIcon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kTrayIconId;
  data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = kTrayIconMessage;
  data.hIcon = icon_;
  // At most capacity minus one characters go into the zeroed structure, so the tip stays
  // terminated.
  std::wcsncpy(data.szTip, kHint, sizeof data.szTip / sizeof data.szTip[0] - 1);
  iconWanted_ = true;
  core::Diagnostics* log = &diagnostics_;
  // The callback captures only the diagnostics object, not the tray, since it runs on the shell
  // icon's thread.
  shellIcon_->Call(NIM_ADD, data, [log](bool added) {
    if (!added) log->Mem("No system tray on this desktop: the tray icon is not shown.");
  });
}

void Win32LockerTray::ShowMenu() {
  // Built afresh each time: what is offered and checked is asked now.
  const std::vector<app::TrayMenuItem> items =
      app::TrayMenu(app::TrayMenuPorts{tray_, processes_, *this, windows_});
  std::vector<const app::TrayMenuItem*> chosen;
  HMENU popup = MakeMenu(items, chosen);
  POINT at{};
  ::GetCursorPos(&at);
  ::SetForegroundWindow(window_);  // so that the menu closes when the user clicks elsewhere
  // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed, instead of
  // posting WM_COMMAND; the WM_NULL posted next is the usual companion of SetForegroundWindow for
  // tray menus.
  const auto id = static_cast<std::size_t>(::TrackPopupMenu(
      popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, window_, nullptr));
  ::PostMessageW(window_, WM_NULL, 0, 0);
  ::DestroyMenu(popup);
  // Ids outside 1..chosen.size() are ignored. chosen points into items, which lives until the
  // function returns, so the lookup stays valid after the menu is destroyed.
  if (id == 0 || id > chosen.size()) return;
  const app::TrayMenuItem& item = *chosen[id - 1];
  // A checkable item flips its current state through setChecked, and does nothing without that
  // setter; a plain item without run does nothing.
  if (item.checkable) {
    if (item.setChecked) item.setChecked(!item.Checked());
  } else if (item.run) {
    item.run();
  }
}

// Builds the menu again and runs the first top-level item that is default, enabled and runnable;
// submenus are not searched, and nothing happens when no item qualifies.
void Win32LockerTray::RunDefaultItem() {
  const std::vector<app::TrayMenuItem> items =
      app::TrayMenu(app::TrayMenuPorts{tray_, processes_, *this, windows_});
  for (const app::TrayMenuItem& item : items) {
    if (item.isDefault && item.run && item.Enabled()) {
      item.run();
      return;
    }
  }
}

void Win32LockerTray::ShowBalloon(const std::string& title, const std::string& text, int seconds) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kTrayIconId;
  data.uFlags = NIF_INFO;
  Copy(data.szInfoTitle, title);
  Copy(data.szInfo, text);
  // The time is given in milliseconds: 3 seconds become 3000.
  data.uTimeout = static_cast<UINT>(seconds) * 1000;
  data.dwInfoFlags = NIIF_NONE;
  // Without an icon the balloon's text goes to the console.
  core::Diagnostics* log = &diagnostics_;
  // The console line is built now and moved into the callback, so it needs nothing from the tray;
  // title "Idle" and text "locking soon" give "Idle: locking soon" when the shell refuses.
  shellIcon_->Call(NIM_MODIFY, data, [log, line = title + ": " + text](bool shown) {
    if (!shown) log->Mem(line);
  });
}

void Win32LockerTray::HideBalloon() {
  // Nothing is sent before the icon was asked for; the zeroed structure carries an empty title and
  // text.
  if (!iconWanted_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kTrayIconId;
  data.uFlags = NIF_INFO;  // an empty text withdraws the balloon
  shellIcon_->Call(NIM_MODIFY, data);
}

// The queue is swapped out under the lock and applied after the lock is released, so other threads
// keep queuing while the console updates; events apply in arrival order.
void Win32LockerTray::ApplyConsoleEvents() {
  std::vector<core::ConsoleEvent> events;
  {
    std::lock_guard lock(consoleMutex_);
    events.swap(consoleEvents_);
  }
  for (const core::ConsoleEvent& event : events) console_.Apply(event);
}

void Win32LockerTray::ShowConsole() {
  console_.ShowConsole();
}

// The path is turned into its native form first; ShellExecuteW's result above 32 means success,
// and anything else is reported on the console.
bool Win32LockerTray::Open(const std::string& path) {
  const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
      ::GetDesktopWindow(), L"open", Widen(NativePath(path)).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return true;
  diagnostics_.Mem("EX: cannot open " + path);
  return false;
}

bool Win32LockerTray::Confirm(const std::string& caption, const std::string& text) {
  // Modal over the hidden tray window; true only when OK is pressed.
  return ::MessageBoxW(window_, Widen(text).c_str(), Widen(caption).c_str(),
                       MB_OKCANCEL | MB_ICONSTOP | MB_SETFOREGROUND) == IDOK;
}

bool Win32LockerTray::Authorize(const std::string& activity, int level) {
  const core::TBrivakSettings& settings = tray_.Settings();
  diagnostics_.Debug(core::AuthorizeTraceLine(static_cast<std::int64_t>(::GetTickCount64()), activity));
  // Starts as cancel, so the multi-user branch reaches DecideAuthorize as a cancelled prompt.
  int result = core::kModalCancel;
  if (settings.Security.MultiUser) {
    // Refused rather than let through: the user-name prompt is not drawn in Win32 yet.
    diagnostics_.Mem("Not in the Windows program yet: the multi-user password prompt.");
  } else {
    diagnostics_.Debug("frmUnlock.Create");
    // The check runs for each password entered: CheckAtKeyboard applies the guess tracker around
    // the hash comparison, and only a password that was checked and rejected raises the
    // incorrect-password security event. The captured references live until Run returns.
    Win32PasswordPrompt prompt(nullptr, activity, [this, &activity, &settings](const std::string& password) {
      const core::KeyboardGuess guess = core::CheckAtKeyboard(
          &tray_.Guesses(), core::GuessAccount(false, {}),
          [&] { return brivak::Authenticate(password, settings.Security.passwordHash); });
      if (guess.accepted) return true;
      if (guess.checked) {
        tray_.SecurityEvent(core::security_event::IncorrectPasswordTo(activity));
      }
      return false;
    });
    result = prompt.Run(loop_) ? core::kModalOk : core::kModalCancel;
  }
  // DecideAuthorize turns the modal result into the grant, the console and debug lines, the
  // event-log line and the security event.
  const core::AuthorizeReport report = core::DecideAuthorize(settings.Security.MultiUser, activity, level,
                                                             result, 0, settings.Logging.LogBadPasswords);
  for (const std::string& line : report.consoleLines) diagnostics_.Mem(line);
  for (const std::string& line : report.debugLines) diagnostics_.Debug(line);
  if (!report.eventLogLine.empty()) {
    // A failing event-log write is reported on the console instead of escaping, so the security
    // event and the result still follow.
    try {
      diagnostics_.WriteLog(report.eventLogLine);
    } catch (const std::exception& e) {
      diagnostics_.Mem(std::string("EX: ") + e.what());
    }
  }
  if (!report.securityEvent.empty()) tray_.SecurityEvent(report.securityEvent);
  return report.granted;
}

// window_ is still null while CreateWindowExW runs, so the messages sent during creation, and
// those for any other window of this class, go to DefWindowProcW.
LRESULT CALLBACK Win32LockerTray::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32LockerTray*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr && self->window_ == window) return self->Handle(message, wParam, lParam);
  return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32LockerTray::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kConsoleMessage) {
    ApplyConsoleEvents();
    return 0;
  }
  if (message == kTrayIconMessage) {
    // The shell puts the mouse or notification event in lParam's low word: a right-button release
    // and WM_CONTEXTMENU both open the menu, and a balloon click withdraws the balloon.
    switch (LOWORD(lParam)) {
      case WM_LBUTTONDBLCLK:
        RunDefaultItem();
        break;
      case WM_RBUTTONUP:
      case WM_CONTEXTMENU:
        ShowMenu();
        break;
      case NIN_BALLOONUSERCLICK:
        HideBalloon();
        break;
      default:
        break;
    }
    return 0;
  }
  // The zero check matters: with a failed registration, the WM_NULL posted after the menu would
  // otherwise be taken for a shell restart.
  if (taskbarCreated_ != 0 && message == taskbarCreated_) {
    if (iconWanted_) AddIcon();  // the shell restarted: the icon is shown again
    return 0;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace brivak::win32ui
