/*
 * Draws the lock screen's bottom bar as a GDI child window and turns clicks on its parts into the
 * caller's actions. The constructor passes `this` to CreateWindowExW, WindowProc stores it on
 * WM_NCCREATE, and later messages are forwarded to Handle. PartRect gives fixed client rectangles
 * that both Paint and the hit test PartAt use, so what is drawn and what is clicked stay in step.
 * Setters change a field and invalidate, and the next WM_PAINT redraws the whole bar into an
 * off-screen bitmap. Place keeps the window on the parent's bottom edge at height_.
 */
#include "proj/win32ui/Win32BrivakBar.h"

#include <stdexcept>

#include "platform/win32/WinText.h"

namespace brivak::win32ui {

namespace {

constexpr const wchar_t* kBarClass = L"TBrivakBar";
constexpr COLORREF kPanelColor = RGB(0x2C, 0x2C, 0x2C);
constexpr COLORREF kMenuHot = RGB(0x00, 0xFF, 0x00);  // clLime while the mouse is over the button
constexpr int kRowHeight = 13;

// Creates and deletes a brush on each call, so no brush outlives the fill.
void Fill(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH brush = ::CreateSolidBrush(color);
  ::FillRect(dc, &r, brush);
  ::DeleteObject(brush);
}

// Takes UTF-8 and widens it for DrawTextW; DT_NOPREFIX draws an "&" as itself instead of
// underlining the next character.
void Text(HDC dc, const std::string& text, RECT r, COLORREF color, UINT flags) {
  ::SetTextColor(dc, color);
  const std::wstring wide = platform::win32::Widen(text);
  ::DrawTextW(dc, wide.c_str(), -1, &r, flags | DT_SINGLELINE | DT_NOPREFIX);
}

// A raised button face a little lighter than the bar.
void Face(HDC dc, RECT r, COLORREF bar, bool pressed) {
  // Adds `by` to each channel and clamps at 255: the default 0x303030 becomes 0x484848, while a
  // channel of 0xF0 would give 0x108 and is cut to 0xFF.
  const auto lighter = [](COLORREF c, int by) {
    const auto up = [by](int v) { return v + by > 255 ? 255 : v + by; };
    return RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
  };
  // A pressed face uses the bar colour itself with a sunken edge, so it reads darker than a raised
  // one.
  Fill(dc, r, pressed ? bar : lighter(bar, 0x18));
  ::DrawEdge(dc, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

}  // namespace

Win32BrivakBar::Win32BrivakBar(HWND parent, Win32BarActions actions)
    : parent_(parent), actions_(std::move(actions)) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive, which toggles the collapsed state.
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = &Win32BrivakBar::WindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kBarClass;
  ::RegisterClassExW(&windowClass);
  // Width 10 is only a start; Place below resizes to the parent's width. `this` travels in
  // lpCreateParams to WindowProc.
  window_ = ::CreateWindowExW(0, kBarClass, L"Brivak Bar", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 10,
                              kHeight, parent_, nullptr, windowClass.hInstance, this);
  if (window_ == nullptr) throw std::runtime_error("the lock screen's bar cannot be created");
  LOGFONTW font{};
  // A negative lfHeight asks for a character height of 12 rather than a cell height; the panel
  // font below reuses the same LOGFONT with only height and weight changed.
  font.lfHeight = -12;
  font.lfWeight = FW_BOLD;
  ::lstrcpyW(font.lfFaceName, L"Tahoma");
  buttonFont_.Reset(::CreateFontIndirectW(&font));
  font.lfHeight = -10;
  font.lfWeight = FW_NORMAL;
  panelFont_.Reset(::CreateFontIndirectW(&font));
  Place();
}

// USERDATA is cleared first, so messages sent while the window is destroyed fall to DefWindowProc
// instead of reaching this object mid-destruction.
Win32BrivakBar::~Win32BrivakBar() {
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  ::DestroyWindow(window_);
}

LRESULT CALLBACK Win32BrivakBar::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32BrivakBar*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // window_ is still null while CreateWindowExW runs, so creation-time messages go to
  // DefWindowProc until the constructor has its handle.
  if (self == nullptr || self->window_ == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT Win32BrivakBar::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // Cast through short so coordinates left of or above the client area stay negative; x and y only
  // mean something for mouse messages.
  const int x = static_cast<short>(LOWORD(lParam));
  const int y = static_cast<short>(HIWORD(lParam));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(window_, &ps);
      RECT client;
      ::GetClientRect(window_, &client);
      // Drawing into a memory bitmap and copying it in one BitBlt, with WM_ERASEBKGND returning 1,
      // means the screen never shows a blank background between frames.
      HDC memory = ::CreateCompatibleDC(dc);
      HBITMAP bitmap = ::CreateCompatibleBitmap(dc, client.right, client.bottom);
      HGDIOBJ old = ::SelectObject(memory, bitmap);
      Paint(memory, client);
      ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      ::SelectObject(memory, old);
      ::DeleteObject(bitmap);
      ::DeleteDC(memory);
      ::EndPaint(window_, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE: {
      const bool hot = PartAt(x, y) == Part::Menu;
      if (hot != menuHot_) {
        menuHot_ = hot;
        // Leave tracking is requested only when the button turns hot, so WM_MOUSELEAVE can clear
        // the hot look if the pointer leaves the bar straight from the button.
        if (hot) {
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
          ::TrackMouseEvent(&track);
        }
        ::InvalidateRect(window_, nullptr, FALSE);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      menuHot_ = false;
      ::InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      // Empty actions are allowed and skipped.
      const auto run = [](const std::function<void()>& action) {
        if (action) action();
      };
      switch (PartAt(x, y)) {
        case Part::Menu:
          // Clicks on the menu button do nothing until SetMenuReady(true).
          if (menuReady_) run(actions_.menu);
          break;
        case Part::Minimize:
          run(actions_.minimize);
          break;
        case Part::Options:
          run(actions_.options);
          break;
        case Part::Help:
          run(actions_.help);
          break;
        case Part::Idle:
          run(actions_.idle);
          break;
        case Part::None:
          break;
      }
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      // Collapsed to 6 pixels, every point has y below 6, above all part rectangles, so any double
      // click there is Part::None and expands the bar again.
      if (PartAt(x, y) == Part::None) ToggleCollapsed();
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

RECT Win32BrivakBar::PartRect(Part part) const {
  RECT client;
  ::GetClientRect(window_, &client);
  // With a client 800 wide the panel runs from 677 to 795, five pixels short of the right edge.
  const int panelLeft = client.right - kPanelWidth - 5;
  switch (part) {
    case Part::Menu:
      return {6, 6, 112, 79};
    case Part::Minimize:
      return {118, 6, 142, 28};
    case Part::Options:
      return {118, 32, 142, 54};
    case Part::Help:
      return {118, 58, 142, 80};
    case Part::Idle:
      if (!panelVisible_) return {};
      // Matches the fifth panel row in Paint: top 6 + 4*13 + 2 = 60, bottom 73, the same band as
      // row(4).
      return {panelLeft, 6 + 4 * kRowHeight + 2, panelLeft + kPanelWidth, 6 + 5 * kRowHeight + 2};
    case Part::None:
      break;
  }
  return {};
}

Win32BrivakBar::Part Win32BrivakBar::PartAt(int x, int y) const {
  const POINT p{x, y};
  // The rectangles do not overlap; gaps give None, and so does a hidden idle row, since an empty
  // RECT contains no point.
  for (Part part : {Part::Menu, Part::Minimize, Part::Options, Part::Help, Part::Idle}) {
    const RECT r = PartRect(part);
    if (::PtInRect(&r, p)) return part;
  }
  return Part::None;
}

void Win32BrivakBar::Paint(HDC dc, const RECT& client) {
  Fill(dc, client, color_);
  // Any height below kHeight counts as collapsed, not just kCollapsedHeight.
  if (height_ < kHeight) return;  // collapsed: a strip of the bar's colour
  ::SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = ::SelectObject(dc, buttonFont_.Get());
  const RECT menu = PartRect(Part::Menu);
  Face(dc, menu, color_, menuDown_);
  // Grey until the menu is ready, lime while hovered, white otherwise.
  const COLORREF menuText = !menuReady_ ? RGB(0x80, 0x80, 0x80) : menuHot_ ? kMenuHot : RGB(0xFF, 0xFF, 0xFF);
  Text(dc, "Brivak Menu", menu, menuText, DT_CENTER | DT_VCENTER);
  const std::pair<Part, const char*> small[] = {
      {Part::Minimize, "_"}, {Part::Options, "O"}, {Part::Help, "?"}};
  for (const auto& [part, glyph] : small) {
    const RECT r = PartRect(part);
    Face(dc, r, color_, false);
    Text(dc, glyph, r, RGB(0xFF, 0xFF, 0xFF), DT_CENTER | DT_VCENTER);
  }
  if (panelVisible_) {
    const int left = client.right - kPanelWidth - 5;
    const RECT panel{left, 6, left + kPanelWidth, 6 + kPanelHeight};
    Fill(dc, panel, kPanelColor);
    ::SelectObject(dc, panelFont_.Get());
    const auto row = [&](int index, const std::optional<std::string>& text, COLORREF color,
                         std::optional<int> gauge, COLORREF gaugeColor) {
      // Rows are 13 pixels apart from panel top + 2: row 0 starts at 8, row 4 at 60.
      const int top = panel.top + 2 + index * kRowHeight;
      Text(dc, text.value_or(""), {left + 4, top, left + 70, top + kRowHeight}, color, DT_LEFT | DT_VCENTER);
      if (!gauge) return;
      const RECT track{left + 70, top + 3, left + kPanelWidth - 4, top + kRowHeight - 3};
      Fill(dc, track, RGB(0x10, 0x10, 0x10));
      // Clamped to 0..100; the track is kPanelWidth - 74 = 44 pixels wide, so 50 fills 22 pixels
      // and 150 fills all 44.
      const int percent = *gauge < 0 ? 0 : *gauge > 100 ? 100 : *gauge;
      const RECT filled{track.left, track.top, track.left + (track.right - track.left) * percent / 100,
                        track.bottom};
      Fill(dc, filled, gaugeColor);
    };
    // value_or(0) always passes an engaged optional, so the CPU and RAM gauges are always drawn,
    // empty until a value arrives.
    row(0, rows_.cpu, RGB(0x80, 0xFF, 0x80), rows_.cpuGauge.value_or(0), RGB(0x40, 0xC0, 0x40));
    row(1, rows_.ram, RGB(0x80, 0xC0, 0xFF), rows_.ramGauge.value_or(0), RGB(0x40, 0x80, 0xE0));
    // The battery row is hidden; its value is still kept (rows_).
    row(3, rows_.clock, RGB(0xFF, 0xFF, 0xFF), std::nullopt, 0);
    row(4, rows_.idle, RGB(0xFF, 0xFF, 0x80), std::nullopt, 0);
  }
  ::SelectObject(dc, oldFont);
}

void Win32BrivakBar::Place() {
  RECT client;
  ::GetClientRect(parent_, &client);
  ::SetWindowPos(window_, HWND_TOP, 0, client.bottom - height_, client.right, height_, SWP_NOACTIVATE);
  ::InvalidateRect(window_, nullptr, FALSE);
}

void Win32BrivakBar::SetColor(COLORREF color) {
  color_ = color;
  ::InvalidateRect(window_, nullptr, FALSE);
}

// No range check; any height under 85 draws just the colour strip.
void Win32BrivakBar::SetHeight(int height) {
  height_ = height;
  Place();
}

void Win32BrivakBar::Show(bool visible) {
  ::ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
}

void Win32BrivakBar::SetMenuReady(bool ready) {
  menuReady_ = ready;
  ::InvalidateRect(window_, nullptr, FALSE);
}

void Win32BrivakBar::SetMenuDown(bool down) {
  // UpdateWindow paints at once, so the pressed face shows before the caller goes on, without
  // waiting for WM_PAINT from the message loop.
  menuDown_ = down;
  ::InvalidateRect(window_, nullptr, FALSE);
  ::UpdateWindow(window_);
}

POINT Win32BrivakBar::MenuPoint() const {
  const RECT menu = PartRect(Part::Menu);
  // The menu button's corner (6, 6) converted to screen coordinates.
  POINT p{menu.left, menu.top};
  ::ClientToScreen(window_, &p);
  return p;
}

void Win32BrivakBar::ShowSystemPanel(bool visible) {
  panelVisible_ = visible;
  ::InvalidateRect(window_, nullptr, FALSE);
}

void Win32BrivakBar::UpdateSystemPanel(const core::SystemPanelTexts& texts) {
  // An empty optional in texts leaves the stored row alone and an engaged one replaces it, so an
  // update with only the clock set changes only the clock.
  const auto take = [](auto& into, const auto& from) {
    if (from) into = from;
  };
  take(rows_.cpu, texts.cpu);
  take(rows_.ram, texts.ram);
  take(rows_.ramHint, texts.ramHint);
  take(rows_.battery, texts.battery);
  take(rows_.clock, texts.clock);
  take(rows_.idle, texts.idle);
  take(rows_.cpuGauge, texts.cpuGauge);
  take(rows_.ramGauge, texts.ramGauge);
  take(rows_.batteryGauge, texts.batteryGauge);
  take(rows_.batteryColor, texts.batteryColor);
  ::InvalidateRect(window_, nullptr, FALSE);
}

}  // namespace brivak::win32ui
