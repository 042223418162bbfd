/*
 * A modal unlock prompt. The constructor registers the window class and builds a topmost popup
 * holding the instruction, a password edit, OK and Cancel. WindowProc finds the object through the
 * pointer stored at WM_NCCREATE, sends OK to Ok() and sends Cancel or the close box to
 * Finish(false). Run disables the owner, routes the prompt's messages through IsDialogMessageW and
 * runs the loop until Finish sets done_. It then re-enables the owner, hides the window and
 * returns granted_.
 */
#include "proj/win32ui/Win32PasswordPrompt.h"

#include <chrono>
#include <stdexcept>

#include "platform/win32/WinText.h"
#include "proj/core/lock/PasswordPrompts.h"

namespace brivak::win32ui {

namespace {
constexpr const wchar_t* kPromptClass = L"TfrmUnlock";
constexpr int kEditId = 201;
constexpr int kWidth = 340, kHeight = 150;

std::wstring Wide(std::string_view text) {
  return platform::win32::Widen(text);
}
}  // namespace

Win32PasswordPrompt::Win32PasswordPrompt(HWND owner, std::string instruction,
                                         std::function<bool(const std::string&)> check)
    : owner_(owner), instruction_(std::move(instruction)), check_(std::move(check)) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32PasswordPrompt::WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kPromptClass;
  ::RegisterClassExW(&windowClass);

  // The prompt is centred on the owner's window rectangle, or on the primary screen without an
  // owner: on a 1920x1080 screen, left = (1920 - 340) / 2 = 790 and top = (1080 - 150) / 2 = 465.
  RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (owner_ != nullptr) ::GetWindowRect(owner_, &area);
  const int left = area.left + (area.right - area.left - kWidth) / 2;
  const int top = area.top + (area.bottom - area.top - kHeight) / 2;
  window_ =
      ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kPromptClass,
                        Wide(core::prompt_text::kUnlockCaption).c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        left, top, kWidth, kHeight, owner_, nullptr, windowClass.hInstance, this);
  if (window_ == nullptr) throw std::runtime_error("the password prompt cannot be created");
  font_ = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  // Each control gets the stock GUI font, and its id travels as the HMENU argument. That id comes
  // back in LOWORD(wParam) of WM_COMMAND, which is how WindowProc tells OK from Cancel.
  auto child = [&](const wchar_t* cls, const std::wstring& text, DWORD style, int x, int y, int w, int h,
                   int id) {
    HWND c = ::CreateWindowExW(cls == std::wstring(L"EDIT") ? WS_EX_CLIENTEDGE : 0, cls, text.c_str(),
                               WS_CHILD | WS_VISIBLE | style, x, y, w, h, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    ::SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return c;
  };
  child(L"STATIC", Wide(core::EnterPasswordTo(instruction_)), SS_LEFT, 12, 12, 310, 20, 0);
  edit_ = child(L"EDIT", L"", ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP, 12, 38, 310, 24, kEditId);
  // With the ids IDOK and IDCANCEL, IsDialogMessageW turns Enter into OK, because this is the
  // default push button, and turns Escape into Cancel.
  child(L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 166, 76, 75, 26, IDOK);
  child(L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 247, 76, 75, 26, IDCANCEL);
}

Win32PasswordPrompt::~Win32PasswordPrompt() {
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

LRESULT CALLBACK Win32PasswordPrompt::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The last CreateWindowExW argument (this) arrives here as lpCreateParams. Messages that come
  // before WM_NCCREATE find a null pointer and get default handling.
  if (message == WM_NCCREATE) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32PasswordPrompt*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
      self->Ok();
      return 0;
    }
    if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE) {
      self->Finish(false);
      return 0;
    }
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void Win32PasswordPrompt::Ok() {
  const int length = ::GetWindowTextLengthW(edit_);
  // The buffer holds one extra character for the terminator that GetWindowTextW writes, and the
  // resize then drops it.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::GetWindowTextW(edit_, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  // When core::UnlockOkEnabled rejects the text, OK does nothing: there is no message and the text
  // stays.
  if (!core::UnlockOkEnabled(platform::win32::Narrow(text))) return;
  if (check_(platform::win32::Narrow(text))) {
    Finish(true);
    return;
  }
  ::MessageBoxW(window_, Wide(core::prompt_text::kIncorrectPassword).c_str(),
                Wide(core::prompt_text::kErrorTitle).c_str(), MB_OK | MB_ICONSTOP | MB_TOPMOST);
  ::SetWindowTextW(edit_, L"");
  ::SetFocus(edit_);
}

// Only the flags change here. The loop in Run notices done_ and returns, and Run hides the window.
void Win32PasswordPrompt::Finish(bool granted) {
  granted_ = granted;
  done_ = true;
}

bool Win32PasswordPrompt::Run(Win32MainLoop& loop) {
  if (owner_ != nullptr) ::EnableWindow(owner_, FALSE);
  ::ShowWindow(window_, SW_SHOW);
  ::SetForegroundWindow(window_);
  ::SetFocus(edit_);
  // The filter only handles messages for the prompt and its children, and it answers whether
  // IsDialogMessageW took the message. Messages for other windows pass by untouched.
  const int filter = loop.AddFilter([this](MSG& msg) {
    // Enter, Escape and Tab work as in a dialog box.
    return (msg.hwnd == window_ || ::IsChild(window_, msg.hwnd)) &&
           ::IsDialogMessageW(window_, &msg) != FALSE;
  });
  // The longest duration is passed as the limit, so the wait ends through done_.
  loop.RunUntil([this] { return done_; }, std::chrono::milliseconds::max());
  loop.RemoveFilter(filter);
  // The owner is enabled before the prompt is hidden, so activation can return to it rather than
  // to another application.
  if (owner_ != nullptr) ::EnableWindow(owner_, TRUE);
  ::ShowWindow(window_, SW_HIDE);
  return granted_;
}

}  // namespace brivak::win32ui
