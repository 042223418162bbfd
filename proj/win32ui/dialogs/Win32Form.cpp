/*
 * Builds a topmost popup window under its own class, centred on its owner, and stores `this` in
 * the window's user data at WM_NCCREATE so that WindowProc can route commands, timers and the
 * close box to the virtual handlers until the form is done. Run disables the owner, shows the form
 * and puts a filter on the main loop that offers each of the form's messages to OnInput and then
 * to IsDialogMessageW for Tab, Enter and Escape. It then calls OnShown and loops until Finish or
 * Cancel sets done_. Finish keeps the first result, and Cancel first closes message boxes the form
 * owns.
 */
#include "proj/win32ui/dialogs/Win32Form.h"

#include <chrono>
#include <stdexcept>
#include <vector>

#include "platform/win32/WinText.h"

namespace brivak::win32ui {

namespace {
constexpr const wchar_t* kFormClass = L"TBrivakForm";
constexpr const wchar_t* kDialogClass = L"#32770";  // message boxes

// Line breaks as an edit control shows them: CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A bare LF gets a CR, and an existing CR LF is kept as it is: "a\nb" becomes "a\r\nb", while
    // "a\r\nb" stays unchanged.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}
}  // namespace

Win32Form::Win32Form(HWND owner, const std::wstring& caption, int width, int height) : owner_(owner) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32Form::WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kFormClass;
  ::RegisterClassExW(&windowClass);  // fails harmlessly once registered

  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_TOPMOST | WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  // AdjustWindowRectEx grows the rectangle by the caption and frame, so `width` x `height` is the
  // client area and w, h is the outer size.
  RECT frame{0, 0, width, height};
  ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  // Centring example: an owner spanning x 100..900 with w 400 gives a left edge of 100 + (800 -
  // 400) / 2 = 300.
  if (owner_ != nullptr) ::GetWindowRect(owner_, &area);
  // `this` travels as lpCreateParams and is stored by WindowProc at WM_NCCREATE.
  window_ = ::CreateWindowExW(
      exStyle, kFormClass, caption.c_str(), style, area.left + (area.right - area.left - w) / 2,
      area.top + (area.bottom - area.top - h) / 2, w, h, owner_, nullptr, windowClass.hInstance, this);
  if (window_ == nullptr) throw std::runtime_error("a dialog window cannot be created");
  // Set before any control exists, because subclass constructors add their controls only after
  // this base constructor returns.
  font_ = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// Clearing the user data first means WindowProc finds no form while DestroyWindow runs, so no
// virtual handler of a half-destroyed object is called.
Win32Form::~Win32Form() {
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  ::DestroyWindow(window_);
  // Only MakeBold creates a font; the stock font_ is never deleted.
  if (bold_ != nullptr) ::DeleteObject(bold_);
}

HWND Win32Form::Add(const wchar_t* windowClass, const std::wstring& text, DWORD style, int x, int y, int w,
                    int h, int id, DWORD exStyle) {
  HWND control =
      ::CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h,
                        window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

HWND Win32Form::AddEdit(const std::wstring& text, DWORD style, int x, int y, int w, int h, int id) {
  return Add(L"EDIT", text, style | WS_TABSTOP, x, y, w, h, id, WS_EX_CLIENTEDGE);
}

HWND Win32Form::AddButton(const std::wstring& caption, int x, int y, int w, int h, int id, bool isDefault) {
  return Add(L"BUTTON", caption, (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, x, y, w, h, id);
}

void Win32Form::MakeBold(HWND control) {
  // One bold font is created on first use and shared by every control made bold; the destructor
  // deletes it.
  if (bold_ == nullptr) {
    LOGFONTW look{};
    ::GetObjectW(font_, sizeof look, &look);
    look.lfWeight = FW_BOLD;
    bold_ = ::CreateFontIndirectW(&look);
  }
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(bold_), FALSE);
}

std::string Win32Form::TextOf(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  // One extra character leaves room for the terminator; the resize keeps only what was actually
  // read.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int read = ::GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(read));
  return platform::win32::Narrow(text);
}

void Win32Form::SetText(HWND control, const std::string& text) {
  ::SetWindowTextW(control, platform::win32::Widen(WithCrLf(text)).c_str());
}

int Win32Form::Box(const std::string& text, const std::string& caption, UINT flags) {
  return ::MessageBoxW(window_, platform::win32::Widen(text).c_str(), platform::win32::Widen(caption).c_str(),
                       flags | MB_TOPMOST | MB_SETFOREGROUND);
}

// Only the first call counts, so a Cancel after OK leaves the form accepted.
void Win32Form::Finish(bool accepted) {
  if (done_) return;
  accepted_ = accepted;
  done_ = true;
}

void Win32Form::Cancel() {
  // A message box of the form runs a loop of its own: it is ended first, so that control comes back.
  std::vector<HWND> boxes;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND candidate, LPARAM found) -> BOOL {
        wchar_t name[16] = {};
        ::GetClassNameW(candidate, name, 16);
        if (std::wstring(name) == kDialogClass)
          reinterpret_cast<std::vector<HWND>*>(found)->push_back(candidate);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&boxes));
  for (HWND box : boxes) {
    // Only boxes owned by this form are ended; IDCANCEL is posted so the box's own loop handles it
    // and returns to the caller.
    if (::GetWindow(box, GW_OWNER) == window_) ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
  }
  Finish(false);
}

LRESULT CALLBACK Win32Form::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages that arrive before WM_NCCREATE find no form and go straight to DefWindowProcW.
  if (message == WM_NCCREATE) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32Form*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Once done_ is set, commands, timers and close requests are ignored while Run unwinds.
  if (self != nullptr && !self->done_) {
    switch (message) {
      case WM_COMMAND:
        // IDCANCEL goes to OnEscape, never to OnCommand.
        if (LOWORD(wParam) == IDCANCEL) {
          self->OnEscape();  // Escape (from the dialog keys) or a Cancel button
        } else {
          self->OnCommand(LOWORD(wParam), HIWORD(wParam));
        }
        return 0;
      case WM_TIMER:
        self->OnTimer(wParam);
        return 0;
      case WM_CLOSE:
        self->OnEscape();
        return 0;
      default:
        break;
    }
  }
  if (message == WM_CLOSE) return 0;  // the form is destroyed by its owner only
  return ::DefWindowProcW(window, message, wParam, lParam);
}

bool Win32Form::Run(Win32MainLoop& loop) {
  if (owner_ != nullptr) ::EnableWindow(owner_, FALSE);
  ::ShowWindow(window_, SW_SHOW);
  ::SetForegroundWindow(window_);
  if (firstFocus_ != nullptr) ::SetFocus(firstFocus_);
  const int filter = loop.AddFilter([this](MSG& msg) {
    // Messages for other windows are left for the loop's other filters.
    if (msg.hwnd != window_ && !::IsChild(window_, msg.hwnd)) return false;
    // OnInput runs before the dialog keys, so a form can take Enter or a click itself.
    if (!done_ && OnInput(msg)) return true;
    return ::IsDialogMessageW(window_, &msg) != FALSE;
  });
  OnShown();
  loop.RunUntil([this] { return done_; }, std::chrono::milliseconds::max());
  loop.RemoveFilter(filter);
  // The owner is enabled before the form hides, so activation can return to it; the window itself
  // lives until the destructor.
  if (owner_ != nullptr) ::EnableWindow(owner_, TRUE);
  ::ShowWindow(window_, SW_HIDE);
  return accepted_;
}

}  // namespace brivak::win32ui
