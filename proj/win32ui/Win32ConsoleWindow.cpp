/*
 * Shows the tray console's lines in a read-only multi-line edit under a clickable strip, in a
 * top-level window whose close box hides it. The text lives only in the edit control with CR LF
 * line ends: EditText converts "\n" UTF-8 into that form and Text converts back. The edit is
 * subclassed so TextProc sees its keys and clicks before the control does; both TextProc and
 * Handle pass keys to Key. SetLines and Apply go through AppendRaw, which leaves the view on the
 * start of the last line.
 */
#include "proj/win32ui/Win32ConsoleWindow.h"

#include <stdexcept>
#include <utility>

#include "platform/win32/WinText.h"

namespace brivak::win32ui {

namespace {

using platform::win32::ErrorText;
using platform::win32::Narrow;
using platform::win32::Widen;

constexpr int kStripHeight = 32;
constexpr int kStartWidth = 480;
constexpr int kStartHeight = 300;
constexpr COLORREF kStripColour = RGB(0x20, 0x20, 0x40);

// The edit control shows lines ended by CR LF.
std::wstring EditText(const std::string& utf8) {
  // "a\nb" becomes "a\r\nb"; an existing "\r\n" loses its CR and gets one back before the LF, so
  // it stays "\r\n", and a lone "\r" is dropped.
  std::wstring wide;
  for (wchar_t c : Widen(utf8)) {
    if (c == L'\n') wide += L'\r';
    if (c != L'\r') wide += c;
  }
  return wide;
}

RECT PrimaryScreen() {
  // Only the primary monitor's size, with its origin at 0, 0.
  return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

Win32ConsoleWindow::Win32ConsoleWindow() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32ConsoleWindow::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // COLOR_WINDOW + 1 is the system-colour form hbrBackground expects.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.lpszClassName = kConsoleWindowClass;
  ::RegisterClassExW(&windowClass);  // a second console in one process finds it registered
  // Not "Brivak 3": that title is the instance channel's window, which a second start looks for.
  window_ = ::CreateWindowExW(0, kConsoleWindowClass, L"Brivak 3 Console", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, kStartWidth, kStartHeight, nullptr, nullptr, instance, this);
  if (window_ == nullptr) throw std::runtime_error("No console window: " + ErrorText(::GetLastError()));
  stripBrush_ = ::CreateSolidBrush(kStripColour);
  font_ = ::CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
  // Both children start at zero size; Layout at the end places them. SS_NOTIFY makes the strip
  // send STN_CLICKED, which Handle uses to hide.
  strip_ = ::CreateWindowExW(0, L"STATIC", L"Brivak 3.1",
                             WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY, 0, 0, 0, 0,
                             window_, nullptr, instance, nullptr);
  text_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                            0, 0, 0, 0, window_, nullptr, instance, nullptr);
  // A throw from the constructor skips the destructor, so the main window is destroyed here by
  // hand.
  if (strip_ == nullptr || text_ == nullptr) {
    ::DestroyWindow(window_);
    throw std::runtime_error("No console text: " + ErrorText(::GetLastError()));
  }
  ::SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  ::SendMessageW(text_, EM_SETLIMITTEXT, 0, 0);  // the console has no length limit of its own
  // The read-only text takes the keys and clicks first: they reach the window through TextProc.
  ::SetWindowLongPtrW(text_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  textProc_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(text_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32ConsoleWindow::TextProc)));
  Layout();
}

// The edit's own procedure is put back first so its last messages bypass TextProc; font and brush
// are deleted only after the windows using them are gone.
Win32ConsoleWindow::~Win32ConsoleWindow() {
  ::SetWindowLongPtrW(text_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(textProc_));
  ::DestroyWindow(window_);
  ::DeleteObject(font_);
  ::DeleteObject(stripBrush_);
}

void Win32ConsoleWindow::SetLines(const std::vector<std::string>& lines) {
  std::string all;
  // Lines are joined with "\n" only between them: {"a", "b"} gives "a\nb", with no trailing
  // newline.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) all += '\n';
    all += lines[i];
  }
  ::SetWindowTextW(text_, EditText(all).c_str());
  AppendRaw(L"");  // to the end
}

void Win32ConsoleWindow::AppendRaw(const std::wstring& text) {
  // The caret goes to the very end so EM_REPLACESEL inserts rather than replaces; FALSE makes the
  // insert not undoable.
  const LRESULT length = ::SendMessageW(text_, WM_GETTEXTLENGTH, 0, 0);
  ::SendMessageW(text_, EM_SETSEL, static_cast<WPARAM>(length), length);
  ::SendMessageW(text_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  // The last line in view from its start: down to the end, and back to the left edge after a long line.
  const LRESULT lines = ::SendMessageW(text_, EM_GETLINECOUNT, 0, 0);
  const LRESULT lastStart =
      ::SendMessageW(text_, EM_LINEINDEX, static_cast<WPARAM>(lines > 0 ? lines - 1 : 0), 0);
  ::SendMessageW(text_, EM_SETSEL, static_cast<WPARAM>(lastStart), lastStart);
  ::SendMessageW(text_, EM_SCROLLCARET, 0, 0);
}

void Win32ConsoleWindow::Apply(const core::ConsoleEvent& event) {
  // Events for other console targets are ignored.
  if (event.target != core::ConsoleTarget::kTray) return;
  switch (event.change) {
    case core::ConsoleChange::kNewLine: {
      // A separator only when text exists: on an empty edit "x" gives "x", then "y" gives
      // "x\r\ny", with no blank first line.
      const bool empty = ::SendMessageW(text_, WM_GETTEXTLENGTH, 0, 0) == 0;
      AppendRaw((empty ? L"" : L"\r\n") + EditText(event.text));
      break;
    }
    case core::ConsoleChange::kAppendToLast:
      // No separator: "ab" followed by "c" shows "abc".
      AppendRaw(EditText(event.text));
      break;
    case core::ConsoleChange::kCleared:
      ::SetWindowTextW(text_, L"");
      break;
  }
}

std::string Win32ConsoleWindow::Text() const {
  const int length = ::GetWindowTextLengthW(text_);
  // One extra character for the terminator GetWindowTextW writes; the string is then cut to the
  // count actually copied.
  std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
  wide.resize(static_cast<std::size_t>(::GetWindowTextW(text_, wide.data(), length + 1)));
  std::wstring plain;
  for (wchar_t c : wide) {
    // Every CR is dropped, so the result is "\n"-separated UTF-8, the form SetLines and EditText
    // take.
    if (c != L'\r') plain += c;
  }
  return Narrow(plain);
}

void Win32ConsoleWindow::SetExitOnClick(std::function<bool()> exitOnClick,
                                        std::function<void()> exitProgram) {
  exitOnClick_ = std::move(exitOnClick);
  exitProgram_ = std::move(exitProgram);
}

void Win32ConsoleWindow::ShowConsole() {
  const RECT screen = PrimaryScreen();
  RECT now{};
  ::GetWindowRect(window_, &now);
  ::SetWindowPos(window_, HWND_TOP, now.left, now.top, 680, (screen.bottom - screen.top) / 2 - 48, 0);
  ::ShowWindow(window_, SW_SHOWNORMAL);
  ::SetForegroundWindow(window_);
  ::SetFocus(text_);
}

void Win32ConsoleWindow::ShowStartup() {
  const RECT screen = PrimaryScreen();
  RECT now{};
  ::GetWindowRect(window_, &now);
  const int width = now.right - now.left;
  const int height = now.bottom - now.top;
  ::SetWindowPos(window_, HWND_TOP, screen.left + (screen.right - screen.left - width) / 2,
                 screen.top + (screen.bottom - screen.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  ::ShowWindow(window_, SW_SHOWNOACTIVATE);
}

void Win32ConsoleWindow::Hide() {
  ::ShowWindow(window_, SW_HIDE);
}

bool Win32ConsoleWindow::Visible() const {
  return ::IsWindowVisible(window_) != FALSE;
}

void Win32ConsoleWindow::Layout() {
  RECT client{};
  ::GetClientRect(window_, &client);
  ::MoveWindow(strip_, 0, 0, client.right, kStripHeight, TRUE);
  ::MoveWindow(text_, 0, kStripHeight, client.right,
               client.bottom > kStripHeight ? client.bottom - kStripHeight : 0, TRUE);
}

void Win32ConsoleWindow::CopyToClipboard() {
  // Text strips the CRs and EditText puts them back, so the clipboard gets CR LF lines.
  const std::wstring text = EditText(Text());
  if (!::OpenClipboard(window_)) return;
  ::EmptyClipboard();
  // Includes the terminating null.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* data = ::GlobalLock(memory)) {
      ::memcpy(data, text.c_str(), bytes);
      ::GlobalUnlock(memory);
      // Once SetClipboardData succeeds the clipboard owns the memory; only on failure is it freed
      // here.
      if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) ::GlobalFree(memory);
    } else {
      ::GlobalFree(memory);
    }
  }
  ::CloseClipboard();
}

bool Win32ConsoleWindow::Key(WPARAM key) {
  // A negative GetKeyState means the key is down; with Ctrl or Alt held the key is left to the
  // edit, so Ctrl+C copies the selection there.
  if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
  switch (key) {
    // Virtual-key codes match the letter keys with or without Shift; this grows the window 400
    // pixels taller, keeping position and Z order.
    case 'Z': {
      RECT now{};
      ::GetWindowRect(window_, &now);
      ::SetWindowPos(window_, nullptr, 0, 0, now.right - now.left, now.bottom - now.top + 400,
                     SWP_NOMOVE | SWP_NOZORDER);
      return true;
    }
    case 'C':
      CopyToClipboard();
      return true;
    case VK_ESCAPE:
      Hide();
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK Win32ConsoleWindow::TextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32ConsoleWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_KEYDOWN && self->Key(wParam)) return 0;
  // The characters of keys Key handled are swallowed so the edit does not act on them too; Ctrl+C
  // yields character 3, not 'c', and still passes.
  if (message == WM_CHAR &&
      (wParam == L'z' || wParam == L'Z' || wParam == L'c' || wParam == L'C' || wParam == 27)) {
    return 0;  // taken as a key above
  }
  // exitOnClick_ is asked on each left click; when it answers true the click ends the program and
  // never reaches the edit.
  if (message == WM_LBUTTONDOWN && self->exitOnClick_ && self->exitOnClick_()) {
    if (self->exitProgram_) self->exitProgram_();
    return 0;
  }
  return ::CallWindowProcW(self->textProc_, window, message, wParam, lParam);
}

LRESULT CALLBACK Win32ConsoleWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32ConsoleWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // window_ is null during CreateWindowExW, so creation-time messages go to DefWindowProc until
  // the constructor has its handle.
  if (self != nullptr && self->window_ == window) return self->Handle(message, wParam, lParam);
  return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32ConsoleWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_CLOSE:  // the close box hides the console; the program stays in the tray
      Hide();
      return 0;
    case WM_KEYDOWN:
      if (Key(wParam)) return 0;
      break;
    // A read-only edit also sends WM_CTLCOLORSTATIC, so only the strip is recoloured; the returned
    // brush paints its background and stays owned by this object.
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == strip_) {
        const auto dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
        ::SetBkColor(dc, kStripColour);
        return reinterpret_cast<LRESULT>(stripBrush_);
      }
      break;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) == strip_ && HIWORD(wParam) == STN_CLICKED) {
        Hide();
        return 0;
      }
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace brivak::win32ui
