/*
 * Runs the lock window. The constructor creates it hidden, builds a layout panel and a bar on it,
 * and adds a message loop filter that sees keystrokes before they are dispatched. Handle turns
 * window messages into calls on events_, the session's listener; CloseWindow sets closing_ and
 * clears events_, after which these calls stop. ShowLockScreen puts the window on the rectangle
 * core::PlanCoverage chooses and starts the one-second timer. FillScreen adds Win32Covers over the
 * other monitors.
 */
#include "proj/win32ui/Win32LockScreen.h"

#include "platform/win32/Win32InputGuard.h"
#include "platform/win32/WinText.h"
#include "proj/core/lock/CoveragePlan.h"
#include "proj/core/lock/LockMenu.h"

namespace brivak::win32ui {

namespace {

constexpr const wchar_t* kLockClass = L"TfrmMain";
constexpr UINT_PTR kLockTimer = 1;    // the window's one-second timer
constexpr UINT_PTR kStatusTimer = 2;  // `brivakTimer`

// Keys the session does not name become Other; for example, F2 reaches OnLockKey as Other.
core::LockKey KeyOf(WPARAM key) {
  switch (key) {
    case VK_ESCAPE:
      return core::LockKey::Escape;
    case VK_TAB:
      return core::LockKey::Tab;
    case VK_F1:
      return core::LockKey::F1;
    case VK_F4:
      return core::LockKey::F4;
    case VK_LWIN:
      return core::LockKey::LeftWin;
    case VK_RWIN:
      return core::LockKey::RightWin;
    default:
      return core::LockKey::Other;
  }
}

// The high bit of GetKeyState is the key's state when the current message was queued, not the live
// keyboard.
bool Held(int key) {
  return (::GetKeyState(key) & 0x8000) != 0;
}

}  // namespace

// Passing this as the create parameter lets WM_NCCREATE store the object before other messages
// arrive. A failed window creation throws with the system error text.
Win32LockScreen::Win32LockScreen(Win32LockPorts ports) : ports_(std::move(ports)) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32LockScreen::WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kLockClass;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when registered before
  window_ = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, kLockClass, L"Brivak",
                              WS_POPUP | WS_CLIPCHILDREN, 0, 0, 640, 480, nullptr, nullptr,
                              windowClass.hInstance, this);
  if (window_ == nullptr) {
    throw std::runtime_error("the lock screen window cannot be created: " +
                             platform::win32::ErrorText(::GetLastError()));
  }
  panel_ = std::make_unique<Win32SlfPanel>(window_);
  Win32BarActions bar;
  // The click is posted so the menu's modal loop starts after the bar's own message handling has
  // returned.
  bar.menu = [this] { ports_.loop.Post([this] { RunMenuTimer(); }); };
  bar.minimize = [this] {
    // The setting is read at each click, so a change applies without rebuilding the bar.
    if (ports_.settings.General.HideBrivakBarOnMinimize) {
      bar_->Show(false);
    } else {
      bar_->ToggleCollapsed();
    }
  };
  bar.options = [this] { PostMenuCommand(core::LockMenuCommand::Options); };
  bar.help = [this] { PostMenuCommand(core::LockMenuCommand::HelpManual); };
  bar.idle = [this] {
    if (events_ != nullptr && !closing_) events_->OnIdleLabelClicked();
  };
  bar_ = std::make_unique<Win32BrivakBar>(window_, std::move(bar));
  // A bar colour that does not parse leaves the bar's default colour.
  if (const auto color = core::ParseSlfColor(ports_.settings.BrivakBar.color)) bar_->SetColor(Gdi(*color));
  // The id is kept so the destructor can remove the filter before the object goes away.
  filterId_ = ports_.loop.AddFilter([this](MSG& msg) { return Filter(msg); });
}

// The filter is removed first, so no keystroke reaches a half-destroyed object. GWLP_USERDATA is
// cleared before DestroyWindow, so the messages sent during destruction get default handling.
Win32LockScreen::~Win32LockScreen() {
  ports_.loop.RemoveFilter(filterId_);
  if (ports_.front) ports_.front->Stop();
  ReleaseInputGrabs();
  covers_.reset();
  bar_.reset();
  panel_.reset();
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  ::DestroyWindow(window_);
}

LRESULT CALLBACK Win32LockScreen::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The pointer passed to CreateWindowExW is stored here, at one of the first messages, so later
  // messages reach Handle.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32LockScreen*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Until panel_ exists, which includes the messages sent during CreateWindowExW in the
  // constructor, messages get default handling.
  if (self == nullptr || self->panel_ == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT Win32LockScreen::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(window_, &ps);
      RECT client;
      ::GetClientRect(window_, &client);
      // Drawn off screen first: the clocks repaint every second without flicker.
      HDC memory = ::CreateCompatibleDC(dc);
      // The bitmap is made compatible with the window's DC rather than the memory DC, so it has
      // the screen's colour depth instead of one bit.
      HBITMAP bitmap = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
      HGDIOBJ old = ::SelectObject(memory, bitmap);
      panel_->Paint(memory, client);
      ::SetBkMode(memory, TRANSPARENT);
      ::SetTextColor(memory, RGB(255, 255, 255));
      if (!countdown_.empty()) {
        // The countdown sits 10 to 40 pixels above the bar when the bar shows, and above the
        // bottom edge otherwise. For example, a client height of 768 with a 30-pixel bar gives top
        // 698 and bottom 728.
        const int bar = bar_->Visible() ? bar_->Height() : 0;
        RECT r{0, client.bottom - bar - 40, client.right, client.bottom - bar - 10};
        ::DrawTextW(memory, countdown_.c_str(), -1, &r, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
      if (!pluginError_.empty()) {
        // The plugin error is drawn as a 100 by 100 red square at the top left.
        RECT r{10, 10, 110, 110};
        HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
        ::FillRect(memory, &r, red);
        ::DeleteObject(red);
        ::DrawTextW(memory, pluginError_.c_str(), -1, &r,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      }
      ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      ::SelectObject(memory, old);
      ::DeleteObject(bitmap);
      ::DeleteDC(memory);
      ::EndPaint(window_, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Erasing is skipped because WM_PAINT copies the whole client area from the memory bitmap.
      return 1;
    case WM_CTLCOLOREDIT:
      // The panel gives a brush for its own edit boxes; for others, default handling colours them.
      if (HBRUSH brush = panel_->EditColors(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam))) {
        return reinterpret_cast<LRESULT>(brush);
      }
      break;
    case WM_DRAWITEM:
      if (panel_->DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
      break;
    case WM_COMMAND:
      // Clicks are sent to the session by button id. Other commands, and every click while
      // closing, are swallowed with 0.
      if (HIWORD(wParam) == BN_CLICKED && events_ != nullptr && !closing_) {
        switch (LOWORD(wParam)) {
          case kOkId:
            events_->OnUnlockOk(panel_->UserName(), panel_->Password());
            return 0;
          case kChangePasswordId:
            events_->OnChangePassword();
            return 0;
          case kLeaveMessageId:
            events_->OnLeaveMessage();
            return 0;
          default:
            break;
        }
      }
      return 0;
    case WM_CLOSE:
      // Any attempt to close the lock screen (Alt+F4 included) asks the session.
      if (closing_ || events_ == nullptr || events_->OnCloseQuery()) ::ShowWindow(window_, SW_HIDE);
      return 0;
    case WM_TIMER:
      // The lock timer updates the clocks before the session's tick; the status timer only
      // forwards to the session.
      if (wParam == kLockTimer) {
        Tick();
        if (events_ != nullptr && !closing_) events_->OnLockTimer();
      } else if (wParam == kStatusTimer && events_ != nullptr && !closing_) {
        events_->OnStatusTick();
      }
      return 0;
    case WM_LBUTTONDOWN:
      // A left click matters only on the message count area.
      if (events_ != nullptr && panel_->OnMessageCount(LOWORD(lParam), HIWORD(lParam))) {
        events_->OnMessageCountClicked();
      }
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      if (events_ != nullptr) events_->OnRightButton();
      return 0;
    case WM_MOUSEMOVE: {
      // Coordinates are signed 16-bit values, so the short casts keep negative positions on
      // monitors left of or above the primary one. ClientToScreen then turns them into screen
      // coordinates.
      POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ::ClientToScreen(window_, &p);
      if (events_ != nullptr) events_->OnPointerMoved(p.x, p.y);
      return 0;
    }
    case WM_DISPLAYCHANGE:
      // The lock refits only when FillScreen has made covers before.
      if (covers_) FillScreen();
      return 0;
    case WM_SIZE:
      // The bar follows the window's new size; break lets default handling run as well.
      bar_->Place();
      break;
    case platform::kWindowsKeyMessage:
      // The hook swallowed a Windows key: the session decides (the menu opens or, when open, closes).
      // Not while a dialog of the lock is open above it (the window is disabled then).
      if (events_ != nullptr && !closing_ && ::IsWindowEnabled(window_)) {
        core::KeyEvent event;
        event.key = wParam == VK_RWIN ? core::LockKey::RightWin : core::LockKey::LeftWin;
        // The hook reports Alt in bit 0 and Ctrl in bit 1, so an lParam of 3 means both keys are
        // held.
        event.altHeld = (lParam & 1) != 0;
        event.ctrlHeld = (lParam & 2) != 0;
        // At once, not posted: keys in quick succession toggle the menu in their order (a second
        // press reaches this window inside the open menu's own loop and closes it).
        if (events_->OnLockKey(event).openMenu) RunMenuTimer();
      }
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

// Runs for each message the loop takes before it is dispatched; returning true swallows the
// message. Only key messages for the lock window or its descendants are examined, in this order:
// F1 tracking, hidden command keys, Enter in the name or password box, the session's decision,
// then Tab.
bool Win32LockScreen::Filter(MSG& msg) {
  if (closing_ || (msg.hwnd != window_ && !::IsChild(window_, msg.hwnd))) return false;
  const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  if (!down && !up) return false;
  // F1 is tracked on both press and release, so OnLockKey sees whether F1 is held together with
  // other keys.
  if (msg.wParam == VK_F1) f1Held_ = down;
  if (up) return false;  // releases pass untouched
  if (HiddenKey(msg)) return true;
  if (msg.wParam == VK_RETURN && (msg.hwnd == panel_->PasswordEdit() || msg.hwnd == panel_->UserNameEdit())) {
    if (events_ != nullptr) events_->OnUnlockOk(panel_->UserName(), panel_->Password());
    return true;
  }
  if (events_ != nullptr) {
    core::KeyEvent event;
    event.key = KeyOf(msg.wParam);
    event.down = true;
    event.altHeld = msg.message == WM_SYSKEYDOWN || Held(VK_MENU);
    event.ctrlHeld = Held(VK_CONTROL);
    event.f1Held = f1Held_;
    const core::KeyDecision decision = events_->OnLockKey(event);
    if (decision.hideBar) bar_->Show(false);
    if (decision.openMenu) {
      // Posting lets the filter return before TrackPopupMenu's modal loop starts.
      ports_.loop.Post([this] { RunMenuTimer(); });
      return true;
    }
    // The session opens "Unlock & Exit" itself; the key goes no further.
    if (decision.drop || decision.unlockAndExit) return true;
  }
  // Tab moves between the boxes and buttons.
  if (msg.wParam == VK_TAB) return ::IsDialogMessageW(window_, &msg) != FALSE;
  return false;
}

void Win32LockScreen::Tick() {
  // Lock time counts from startMs_ on the monotonic clock, so 125300 ms gives 125 seconds; system
  // time is the uptime from GetTickCount64.
  const std::int64_t lockSeconds = (ports_.clock.MonotonicMs() - startMs_) / 1000;
  const auto systemSeconds = static_cast<long long>(::GetTickCount64() / 1000);
  panel_->Tick(ports_.clock.Local(), lockSeconds, systemSeconds);
}

void Win32LockScreen::ShowLockScreen() {
  // The window takes the plan's lockScreen rectangle; FillScreen places covers on the remaining
  // screen area.
  const core::CoveragePlan plan = core::PlanCoverage(Win32Monitors());
  const core::ScreenRect& r = plan.lockScreen;
  ::SetWindowPos(window_, HWND_TOPMOST, r.left, r.top, r.width, r.height, SWP_SHOWWINDOW);
  // startMs_ restarts on each call, so the lock time counts from this showing.
  startMs_ = ports_.clock.MonotonicMs();
  ::SetForegroundWindow(window_);
  ::SetTimer(window_, kLockTimer, 1000, nullptr);
  Tick();
  ::UpdateWindow(window_);
  // From now on a window of another program shown above the lock is answered at once.
  if (ports_.front) ports_.front->Start();
}

// Covers are made on first use with skipPrimary set, then refitted and shown. The lock is raised
// last, so it ends up above them.
void Win32LockScreen::FillScreen() {
  const core::CoveragePlan plan = core::PlanCoverage(Win32Monitors());
  const core::ScreenRect& r = plan.lockScreen;
  ::SetWindowPos(window_, HWND_TOPMOST, r.left, r.top, r.width, r.height, SWP_NOACTIVATE);
  if (!covers_) covers_ = std::make_unique<Win32Covers>(true);
  covers_->Fit();
  covers_->Show();
  BringToFront();
}

// Destroying the Win32Covers destroys each cover window.
void Win32LockScreen::ReleaseCovers() {
  covers_.reset();
}

// Without a guard, no grab is taken and false is returned; otherwise the result says whether the
// keyboard is held.
bool Win32LockScreen::TakeInputGrabs() {
  if (ports_.guard == nullptr) return false;
  return ports_.guard->Take(WindowId()).KeyboardHeld();
}

void Win32LockScreen::ReleaseInputGrabs() {
  if (ports_.guard) ports_.guard->Release();
}

void Win32LockScreen::BringToFront() {
  ::SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  ::SetForegroundWindow(window_);
  // The focus goes to the panel's box after the window is activated.
  panel_->FocusBox();
}

// Ends the lock's activity without destroying the window. After this, handlers no longer call the
// session, the timers stop, and the grabs and covers are released; the window lives on until the
// destructor.
void Win32LockScreen::CloseWindow() {
  closing_ = true;
  events_ = nullptr;
  if (ports_.front) ports_.front->Stop();
  ::KillTimer(window_, kLockTimer);
  ::KillTimer(window_, kStatusTimer);
  ReleaseInputGrabs();
  covers_.reset();
  ::ShowWindow(window_, SW_HIDE);
}

std::pair<int, int> Win32LockScreen::CursorPosition() {
  POINT p{};
  ::GetCursorPos(&p);
  return {p.x, p.y};
}

// Loads an SLF layout, moves it to the centre of the lock rectangle, logs its problems and hands
// it to the panel. Each plugin item starts through ports_.plugins. The callback returns nullopt on
// success, or otherwise a caption for the panel, e.g. "Plugin Error #" followed by
// kPluginErrorCannotStart when there is no plugin host.
void Win32LockScreen::ApplySlfLayout(const std::string& path, const std::string& awayMessage) {
  core::SlfLoadOptions options;
  options.dataFolder = ports_.dataFolder;
  options.awayMessage = awayMessage;
  options.captionTags = ports_.captionTags;
  core::SlfLayout layout = core::LoadSlfLayoutFile(path, options);
  // A layout drawn for another screen size stays centred on the primary monitor.
  const core::ScreenRect screen = core::PlanCoverage(Win32Monitors()).lockScreen;
  const auto [dx, dy] = core::SlfCentringOffset(layout, screen.width, screen.height);
  core::MoveSlfLayout(layout, dx, dy);
  for (const core::SlfProblem& problem : layout.problems) {
    ports_.log.Mem("Layout " + path + " [" + problem.section + "]: " + problem.message);
  }
  pluginError_.clear();  // the page's box; an SLF layout has its own
  panel_->Apply(layout, [this](const core::SlfPluginSpec& item) -> std::optional<std::string> {
    if (ports_.plugins == nullptr)
      return std::string("Plugin Error #") + std::to_string(core::kPluginErrorCannotStart);
    const core::PluginOutcome outcome =
        ports_.plugins->StartInRect(item.fileName, item.left, item.top, item.width, item.height);
    if (!outcome.Failed()) return std::nullopt;
    if (!outcome.reason.empty()) ports_.log.Mem(outcome.reason);
    return outcome.ErrorCaption();
  });
  // Fills the new layout's clocks at once instead of waiting for the next timer.
  Tick();
}

void Win32LockScreen::ShowPluginError(const std::string& caption) {
  // The box stays until an SLF layout is applied, which clears it.
  pluginError_ = platform::win32::Widen(caption);
  ::InvalidateRect(window_, nullptr, FALSE);
}

// Replaces any earlier text; WM_PAINT draws the countdown only while the text is not empty.
void Win32LockScreen::ShowCountdown(const std::string& text) {
  countdown_ = platform::win32::Widen(text);
  ::InvalidateRect(window_, nullptr, FALSE);
}

void Win32LockScreen::HideCountdown() {
  countdown_.clear();
  ::InvalidateRect(window_, nullptr, FALSE);
}

// SetTimer with an existing id resets that timer, so repeated calls keep one timer. The bar's menu
// is marked ready at the same time.
void Win32LockScreen::StartStatusTimer() {
  statusTimer_ = true;
  ::SetTimer(window_, kStatusTimer, 1000, nullptr);
  bar_->SetMenuReady(true);
  if (events_ != nullptr && !closing_) events_->OnStatusTick();  // the panel filled at once
}

void Win32LockScreen::StopStatusTimer() {
  statusTimer_ = false;
  ::KillTimer(window_, kStatusTimer);
}

void Win32LockScreen::ShowNetworkState(bool available, bool suspended) {
  (void)available;
  (void)suspended;
}

// Writes to the memory console that the named window does not exist yet.
void Win32LockScreen::Lacking(const std::string& what) {
  ports_.log.Mem("The Windows lock screen has no " + what + " yet");
}

}  // namespace brivak::win32ui
