/*
 * Builds and paints the lock screen's unlock panel from an SlfLayout. The constructor creates the
 * edit and button child windows hidden. Apply places and shows the ones the layout names, and
 * rebuilds labels_ (fixed controls plus layout labels) and created_ (images, bevels, group boxes,
 * plug-in areas). Tick, SetMessageCount and SetAwayMessage change label text and invalidate the
 * old and new rectangles. Paint redraws everything in layers: background, bevels, other created
 * objects, labels, then the unlock message. EditColors and DrawButton answer the parent's
 * WM_CTLCOLOREDIT and WM_DRAWITEM from the looks Apply stored.
 */
#include "proj/win32ui/Win32SlfPanel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "platform/win32/WinText.h"
#include "proj/core/lock/VisitorMessages.h"

namespace brivak::win32ui {

using core::SlfControl;
using core::SlfControlSpec;

// A label painted by the panel: a fixed one (clock, uptime, message count, away message, the analog
// clock) or one a layout created.
struct Win32SlfPanel::Label {
  // Layout labels have no control. FreeCreated removes labels by this test, and Tick skips them.
  std::optional<SlfControl> control;  // nullopt: created by the layout
  SlfControlSpec slf;
  std::wstring text;
  GdiObject font;
  RECT rect{};
};

// An object a layout created besides labels.
struct Win32SlfPanel::Created {
  std::variant<core::SlfImageSpec, core::SlfBevelSpec, core::SlfGroupBoxSpec, core::SlfPluginSpec> item;
  RECT rect{};
  // Set only for image items that loaded; Paint draws an image only when this is non-null.
  GdiObject bitmap;  // images
  int bitmapWidth = 0, bitmapHeight = 0;
  // Non-empty only for plug-in areas; Paint draws the error box exactly when it is set.
  std::wstring errorCaption;  // plug-in areas whose plug-in did not start
};

struct Win32SlfPanel::Button {
  HWND window = nullptr;
  SlfControlSpec slf;
  GdiObject font;
};

namespace {

// Creates the child without WS_VISIBLE at 10 x 10. It stays hidden until PlaceEdit or PlaceButton
// shows it with SWP_SHOWWINDOW. For a child window the HMENU slot carries the control id that
// WM_COMMAND reports.
HWND MakeChild(HWND parent, const wchar_t* windowClass, DWORD style, int id) {
  return ::CreateWindowExW(0, windowClass, L"", WS_CHILD | style, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                           nullptr);
}

// Turns a position and size into edges, e.g. (10, 20, 65, 17) gives {10, 20, 75, 37}.
RECT MakeRect(int left, int top, int width, int height) {
  return RECT{left, top, left + width, top + height};
}

// Any alignment other than Center or Right falls back to DT_LEFT.
UINT AlignFlags(core::SlfAlignment alignment) {
  switch (alignment) {
    case core::SlfAlignment::Center:
      return DT_CENTER;
    case core::SlfAlignment::Right:
      return DT_RIGHT;
    default:
      return DT_LEFT;
  }
}

// The label's size for its text when it sizes itself, else as written (defaults: 65 x 17).
void MeasureLabel(HWND parent, SlfControlSpec& slf, const std::wstring& text, HFONT font, RECT& rect) {
  int width = slf.width.value_or(65), height = slf.height.value_or(17);
  if (slf.autoSize) {
    HDC dc = ::GetDC(parent);
    HGDIOBJ old = ::SelectObject(dc, font);
    // With word wrap, DT_CALCRECT keeps the written width and grows the height. Without it, the
    // width starts at 0 and single-line measuring sets right to the text's width.
    RECT measured{0, 0, slf.wordWrap ? width : 0, 0};
    // An empty caption is measured as one space, so the label keeps the height of one line rather
    // than collapsing.
    const std::wstring shown = text.empty() ? L" " : text;
    ::DrawTextW(dc, shown.c_str(), -1, &measured,
                DT_CALCRECT | DT_NOPREFIX | (slf.wordWrap ? DT_WORDBREAK : DT_SINGLELINE));
    ::SelectObject(dc, old);
    ::ReleaseDC(parent, dc);
    // A wrapped label keeps its written width and only takes the measured height.
    if (!slf.wordWrap) width = measured.right;
    height = measured.bottom;
  }
  rect = MakeRect(slf.left, slf.top, width, height);
}

void FillColor(HDC dc, const RECT& rect, core::SlfColor color) {
  HBRUSH brush = ::CreateSolidBrush(Gdi(color));
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

void PaintAnalogClock(HDC dc, const RECT& r, const SlfControlSpec& slf, const platform::LocalTime& now) {
  // The face is a circle in the square of the rectangle's shorter side, 2 px inside it. For
  // example, a 120 x 120 rectangle at (0, 0) gives centre (60, 60), radius 58, and hour dots on a
  // circle of radius 52.
  const int size = std::min(r.right - r.left, r.bottom - r.top);
  const double cx = r.left + (r.right - r.left) / 2.0, cy = r.top + (r.bottom - r.top) / 2.0;
  const double radius = size / 2.0 - 2;
  HBRUSH face = ::CreateSolidBrush(Gdi(slf.backColor));
  HGDIOBJ oldBrush = ::SelectObject(dc, face);
  HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
  ::Ellipse(dc, static_cast<int>(cx - radius), static_cast<int>(cy - radius), static_cast<int>(cx + radius),
            static_cast<int>(cy + radius));
  HBRUSH dots = ::CreateSolidBrush(Gdi(slf.dotsColor));
  ::SelectObject(dc, dots);
  // Twelve dots 30 degrees apart, going clockwise from the top because x follows sin and y
  // subtracts cos. The dots at 12, 3, 6 and 9 (i % 3 == 0) get radius 4, the others radius 2.
  for (int i = 0; i < 12; ++i) {
    const double a = i * std::numbers::pi / 6;
    const double x = cx + std::sin(a) * (radius - 6), y = cy - std::cos(a) * (radius - 6);
    const int d = i % 3 == 0 ? 4 : 2;
    ::Ellipse(dc, static_cast<int>(x - d), static_cast<int>(y - d), static_cast<int>(x + d),
              static_cast<int>(y + d));
  }
  // `turns` is the fraction of a full circle from 12 o'clock. Each hand gets its own pen in the
  // font colour, which is deselected and deleted before the next hand.
  auto hand = [&](double turns, double length, int width) {
    HPEN pen = ::CreatePen(PS_SOLID, width, Gdi(slf.font.color));
    HGDIOBJ previous = ::SelectObject(dc, pen);
    const double a = turns * 2 * std::numbers::pi;
    ::MoveToEx(dc, static_cast<int>(cx), static_cast<int>(cy), nullptr);
    ::LineTo(dc, static_cast<int>(cx + std::sin(a) * length), static_cast<int>(cy - std::cos(a) * length));
    ::SelectObject(dc, previous);
    ::DeleteObject(pen);
  };
  // Hour hand, half the radius long and 4 px wide. At 15:30 this is (3 + 30/60) / 12 = 0.2917
  // turns.
  hand(((now.hour % 12) + now.minute / 60.0) / 12.0, radius * 0.5, 4);
  // Minute hand, 0.75 of the radius. At 30 minutes 15 seconds it is 30.25 / 60 = 0.504 turns.
  hand((now.minute + now.second / 60.0) / 60.0, radius * 0.75, 3);
  if (slf.showSeconds) hand(now.second / 60.0, radius * 0.85, 1);
  ::SelectObject(dc, oldPen);
  ::SelectObject(dc, oldBrush);
  ::DeleteObject(dots);
  ::DeleteObject(face);
}

void PaintLabelText(HDC dc, const RECT& rect, const SlfControlSpec& slf, const std::wstring& text,
                    HFONT font) {
  // A transparent label leaves whatever Paint drew beneath it: the background and the created
  // objects.
  if (!slf.transparent) FillColor(dc, rect, slf.backColor);
  HGDIOBJ old = ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, Gdi(slf.font.color));
  // DrawTextW takes a non-const RECT, so the const rectangle is copied first.
  RECT r = rect;
  ::DrawTextW(dc, text.c_str(), -1, &r,
              DT_NOPREFIX | AlignFlags(slf.alignment) | (slf.wordWrap ? DT_WORDBREAK : DT_SINGLELINE));
  ::SelectObject(dc, old);
}

}  // namespace

// All five children exist from construction on but stay hidden until an Apply shows those the
// layout names.
Win32SlfPanel::Win32SlfPanel(HWND parent) : parent_(parent) {
  userName_ = MakeChild(parent, L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, kUserNameId);
  password_ = MakeChild(parent, L"EDIT", ES_AUTOHSCROLL | ES_PASSWORD | WS_TABSTOP | WS_BORDER, kPasswordId);
  ok_ = MakeChild(parent, L"BUTTON", BS_OWNERDRAW | WS_TABSTOP, kOkId);
  changePassword_ = MakeChild(parent, L"BUTTON", BS_OWNERDRAW | WS_TABSTOP, kChangePasswordId);
  leaveMessage_ = MakeChild(parent, L"BUTTON", BS_OWNERDRAW | WS_TABSTOP, kLeaveMessageId);
}

Win32SlfPanel::~Win32SlfPanel() {
  for (HWND child : {userName_, password_, ok_, changePassword_, leaveMessage_}) {
    if (child != nullptr) ::DestroyWindow(child);
  }
}

// Without a visible spec, the edit is hidden and `look` keeps its previous brush. Otherwise `look`
// gets the colours, font and brush that EditColors hands back. The default size is 209 x 26.
void Win32SlfPanel::PlaceEdit(HWND edit, EditLook& look, const std::optional<SlfControlSpec>& slf) {
  if (!slf || !slf->visible) {
    ::ShowWindow(edit, SW_HIDE);
    return;
  }
  look.text = slf->font.color;
  look.back = slf->backColor;
  look.font.Reset(MakeFont(slf->font));
  look.brush.Reset(::CreateSolidBrush(Gdi(slf->backColor)));
  ::SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(look.font.Get()), FALSE);
  // The mask character goes through unsigned char, so a byte above 127 becomes a positive WPARAM
  // rather than a negative one.
  if (slf->mask)
    ::SendMessageW(edit, EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(*slf->mask)), 0);
  ::SetWindowPos(edit, HWND_TOP, slf->left, slf->top, slf->width.value_or(209), slf->height.value_or(26),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

// Only a shown button gets an entry in buttons_, so DrawButton returns false for a hidden one. The
// default height is 25 and the default width comes from the caller.
void Win32SlfPanel::PlaceButton(const core::SlfLayout& layout, SlfControl flat, SlfControl standard,
                                HWND window, int width) {
  // The standard style wins when a layout sets both (its section comes later in the target table).
  const auto& slf = layout.Fixed(standard) ? layout.Fixed(standard) : layout.Fixed(flat);
  if (!slf || !slf->visible) {
    ::ShowWindow(window, SW_HIDE);
    return;
  }
  auto button = std::make_unique<Button>();
  button->window = window;
  button->slf = *slf;
  // The button is drawn flat when its own spec says so, or when the layout has only the flat
  // section.
  button->slf.flat = slf->flat || (!layout.Fixed(standard) && layout.Fixed(flat));
  button->font.Reset(MakeFont(slf->font));
  ::SetWindowTextW(window, platform::win32::Widen(slf->caption).c_str());
  ::SetWindowPos(window, HWND_TOP, slf->left, slf->top, slf->width.value_or(width), slf->height.value_or(25),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
  buttons_.push_back(std::move(button));
}

void Win32SlfPanel::Apply(const core::SlfLayout& layout, const PluginStarter& startPlugin) {
  // Drops the previous layout's created objects and layout labels. The rest of Apply rebuilds the
  // controls.
  FreeCreated();
  // A new layout hides any unlock message, whose position depended on the old placement of the
  // password edit.
  SetUnlockMessage({});
  background_ = layout.panelColor.value_or(core::kSlfBlack);
  PlaceEdit(userName_, userNameLook_, layout.Fixed(SlfControl::UserNameBox));
  PlaceEdit(password_, passwordLook_, layout.Fixed(SlfControl::PasswordBox));
  // Cleared here because PlaceButton only appends.
  buttons_.clear();
  PlaceButton(layout, SlfControl::OkButtonFlat, SlfControl::OkButton, ok_, 75);
  PlaceButton(layout, SlfControl::ChangePasswordButtonFlat, SlfControl::ChangePasswordButton, changePassword_,
              120);
  PlaceButton(layout, SlfControl::LeaveMessageButtonFlat, SlfControl::LeaveMessageButton, leaveMessage_, 120);

  // Also removes the fixed labels, which the loop below rebuilds from this layout.
  labels_.clear();
  // Fixed labels are appended in this order, and Paint draws them in list order, so later ones lie
  // on top.
  for (SlfControl control : {SlfControl::MessageCountLabel, SlfControl::AwayMessageLabel,
                             SlfControl::AnalogClock, SlfControl::ClockLabel1, SlfControl::ClockLabel2,
                             SlfControl::BrivakUptimeLabel, SlfControl::SystemUptimeLabel}) {
    const auto& slf = layout.Fixed(control);
    if (!slf || !slf->visible) continue;
    auto label = std::make_unique<Label>();
    label->control = control;
    label->slf = *slf;
    // The message-count label starts with the text for zero messages; SetMessageCount replaces it.
    label->text = platform::win32::Widen(control == SlfControl::MessageCountLabel ? core::MessageCountText(0)
                                                                                  : slf->caption);
    label->font.Reset(MakeFont(slf->font));
    // The analog clock is not measured: it takes its written size, 120 x 120 by default.
    if (control == SlfControl::AnalogClock) {
      label->rect = MakeRect(slf->left, slf->top, slf->width.value_or(120), slf->height.value_or(120));
    } else {
      MeasureLabel(parent_, label->slf, label->text, label->font.Font(), label->rect);
    }
    labels_.push_back(std::move(label));
  }

  for (const core::SlfCreated& item : layout.created) {
    if (const auto* text = std::get_if<core::SlfLabelSpec>(&item)) {
      if (!text->visible) continue;
      auto label = std::make_unique<Label>();
      label->slf = *text;
      label->text = platform::win32::Widen(text->caption);
      label->font.Reset(MakeFont(text->font));
      MeasureLabel(parent_, label->slf, label->text, label->font.Font(), label->rect);
      // Each layout label goes to the front of the list, so it is painted beneath the fixed
      // labels. A later layout label also ends up before, and so beneath, an earlier one.
      labels_.insert(labels_.begin(), std::move(label));  // below the fixed labels
      continue;
    }
    auto object = std::make_unique<Created>();
    // The lambda is compiled for every alternative of SlfCreated. The if constexpr keeps the
    // assignment from being compiled for SlfLabelSpec, which Created's variant cannot hold.
    std::visit(
        [&](const auto& slf) {
          using T = std::decay_t<decltype(slf)>;
          if constexpr (!std::is_same_v<T, core::SlfLabelSpec>) {
            object->item = slf;
            object->rect = MakeRect(slf.left, slf.top, slf.width, slf.height);
          }
          if constexpr (std::is_same_v<T, core::SlfImageSpec>) {
            object->bitmap.Reset(LoadImageFile(slf.path, object->bitmapWidth, object->bitmapHeight));
            // Auto-sizing uses the bitmap's own size, and only when the file loaded; otherwise the
            // written size stays.
            if (slf.autoSize && object->bitmap.Get() != nullptr) {
              object->rect = MakeRect(slf.left, slf.top, object->bitmapWidth, object->bitmapHeight);
            }
          }
          if constexpr (std::is_same_v<T, core::SlfPluginSpec>) {
            // With no starter, the area shows "Plugin Error #0". When the starter returns nullopt,
            // errorCaption stays empty and Paint draws nothing there.
            const std::optional<std::string> error =
                startPlugin ? startPlugin(slf) : std::optional<std::string>("Plugin Error #0");
            if (error) object->errorCaption = platform::win32::Widen(*error);
          }
        },
        item);
    created_.push_back(std::move(object));
  }
  ::InvalidateRect(parent_, nullptr, TRUE);
}

// Keeps only labels that carry a control. The whole client area is invalidated so the removed
// items are erased.
void Win32SlfPanel::FreeCreated() {
  created_.clear();
  std::erase_if(labels_, [](const std::unique_ptr<Label>& label) { return !label->control; });
  ::InvalidateRect(parent_, nullptr, TRUE);
}

bool Win32SlfPanel::Tick(const platform::LocalTime& now, long long lockSeconds, long long systemSeconds) {
  // Stored for Paint, which draws the analog clock with this time.
  now_ = now;
  bool changed = false;
  for (auto& label : labels_) {
    if (!label->control) continue;
    // The analog clock is repainted on every tick whether or not its time changed.
    if (*label->control == SlfControl::AnalogClock) {
      ::InvalidateRect(parent_, &label->rect, FALSE);
      changed = true;
      continue;
    }
    const auto text = core::SlfLiveLabelText(*label->control, label->slf, now, lockSeconds, systemSeconds);
    // nullopt means the control has no live text (for example the message count), so it is left
    // alone.
    if (!text) continue;
    std::wstring wide = platform::win32::Widen(*text);
    if (wide == label->text) continue;
    label->text = std::move(wide);
    ::InvalidateRect(parent_, &label->rect, FALSE);
    // The old rectangle was already invalidated. After re-measuring, the new one is invalidated
    // too, so both a shrinking and a growing label repaint fully. No erase is needed because Paint
    // fills the background itself.
    if (label->slf.autoSize) {
      MeasureLabel(parent_, label->slf, label->text, label->font.Font(), label->rect);
      ::InvalidateRect(parent_, &label->rect, FALSE);
    }
    changed = true;
  }
  return changed;
}

// Invalidates with erase before and after re-measuring, so the area the old text covered is
// repainted along with the new one. When autoSize is off, MeasureLabel keeps the written size.
void Win32SlfPanel::SetMessageCount(std::size_t count) {
  for (auto& label : labels_) {
    if (label->control != SlfControl::MessageCountLabel) continue;
    ::InvalidateRect(parent_, &label->rect, TRUE);
    label->text = platform::win32::Widen(core::MessageCountText(count));
    MeasureLabel(parent_, label->slf, label->text, label->font.Font(), label->rect);
    ::InvalidateRect(parent_, &label->rect, TRUE);
  }
}

void Win32SlfPanel::SetAwayMessage(const std::string& text) {
  for (auto& label : labels_) {
    if (label->control != SlfControl::AwayMessageLabel) continue;
    ::InvalidateRect(parent_, &label->rect, TRUE);
    label->text = platform::win32::Widen(text);
    MeasureLabel(parent_, label->slf, label->text, label->font.Font(), label->rect);
    ::InvalidateRect(parent_, &label->rect, TRUE);
  }
}

void Win32SlfPanel::SetUnlockMessage(const std::string& text) {
  // Erases the message shown so far before any new one is placed.
  if (!unlockMessage_.empty()) ::InvalidateRect(parent_, &unlockMessageRect_, TRUE);
  unlockMessage_.clear();
  // With no visible password edit there is nothing to place the message under, so it stays hidden.
  if (text.empty() || !::IsWindowVisible(password_)) return;
  unlockMessage_ = platform::win32::Widen(text);
  // Under the lower of the password edit and the OK button, from the edit's left edge.
  RECT edit{};
  ::GetWindowRect(password_, &edit);
  if (::IsWindowVisible(ok_)) {
    RECT ok{};
    ::GetWindowRect(ok_, &ok);
    edit.bottom = std::max(edit.bottom, ok.bottom);
  }
  ::MapWindowPoints(HWND_DESKTOP, parent_, reinterpret_cast<POINT*>(&edit), 2);
  HDC dc = ::GetDC(parent_);
  // No font is selected into this DC, so the text is measured in the DC's current font.
  RECT measured{0, 0, 0, 0};
  ::DrawTextW(dc, unlockMessage_.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  ::ReleaseDC(parent_, dc);
  // The box starts 8 px below the lower control, with 16 px and 6 px of padding around the text.
  // Example: left 30, bottom 200, text 120 x 16 gives {30, 208, 166, 230}.
  unlockMessageRect_ = RECT{edit.left, edit.bottom + 8, edit.left + (measured.right - measured.left) + 16,
                            edit.bottom + 8 + (measured.bottom - measured.top) + 6};
  ::InvalidateRect(parent_, &unlockMessageRect_, TRUE);
}

void Win32SlfPanel::Paint(HDC dc, const RECT& client) const {
  FillColor(dc, client, background_);
  // Bevels lie behind everything.
  for (const auto& object : created_) {
    if (const auto* bevel = std::get_if<core::SlfBevelSpec>(&object->item)) {
      RECT r = object->rect;
      ::DrawEdge(dc, &r, bevel->lowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
  }
  for (const auto& object : created_) {
    RECT r = object->rect;
    // AlphaBlend stretches the whole bitmap into the item's rectangle, blending per pixel with the
    // bitmap's alpha channel at full constant opacity.
    if (std::holds_alternative<core::SlfImageSpec>(object->item) && object->bitmap.Get() != nullptr) {
      HDC source = ::CreateCompatibleDC(dc);
      HGDIOBJ old = ::SelectObject(source, object->bitmap.Get());
      const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      ::AlphaBlend(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, object->bitmapWidth,
                   object->bitmapHeight, blend);
      ::SelectObject(source, old);
      ::DeleteDC(source);
    } else if (const auto* box = std::get_if<core::SlfGroupBoxSpec>(&object->item)) {
      // A group box fills its rectangle, draws an etched edge, and puts the caption in white 8 px
      // in from the top-left corner.
      FillColor(dc, r, box->backColor);
      ::DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, RGB(255, 255, 255));
      const std::wstring caption = platform::win32::Widen(box->caption);
      ::TextOutW(dc, r.left + 8, r.top + 2, caption.c_str(), static_cast<int>(caption.size()));
    } else if (!object->errorCaption.empty()) {
      // A plug-in that did not start: the red box with its error number.
      FillColor(dc, r, 0x0000FF);
      ::SetBkMode(dc, TRANSPARENT);
      ::SetTextColor(dc, RGB(255, 255, 255));
      ::DrawTextW(dc, object->errorCaption.c_str(), -1, &r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  for (const auto& label : labels_) {
    // Layout labels have no control, so this comparison is false for them and they take the text
    // path.
    if (label->control == SlfControl::AnalogClock) {
      PaintAnalogClock(dc, label->rect, label->slf, now_);
    } else {
      PaintLabelText(dc, label->rect, label->slf, label->text, label->font.Font());
    }
  }
  // Drawn last so it lies above every label and created object.
  if (!unlockMessage_.empty()) {
    RECT r = unlockMessageRect_;
    FillColor(dc, r, core::kSlfBlack);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(255, 255, 255));
    ::DrawTextW(dc, unlockMessage_.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

HBRUSH Win32SlfPanel::EditColors(HWND edit, HDC dc) const {
  // Any window other than the two edits gets no look. A hidden edit whose look was never filled
  // has no brush, so the caller falls back to default colours.
  const EditLook* look = edit == userName_ ? &userNameLook_ : edit == password_ ? &passwordLook_ : nullptr;
  if (look == nullptr || look->brush.Get() == nullptr) return nullptr;
  ::SetTextColor(dc, Gdi(look->text));
  ::SetBkColor(dc, Gdi(look->back));
  return look->brush.Brush();
}

bool Win32SlfPanel::DrawButton(const DRAWITEMSTRUCT& item) const {
  for (const auto& button : buttons_) {
    if (button->window != item.hwndItem) continue;
    RECT r = item.rcItem;
    FillColor(item.hDC, r, button->slf.backColor);
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    // A flat button shows an edge only while pressed; a standard one is always raised, or sunk
    // while pressed.
    if (!button->slf.flat || pressed) ::DrawEdge(item.hDC, &r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    HGDIOBJ old = ::SelectObject(item.hDC, button->font.Get());
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, Gdi(button->slf.font.color));
    const std::wstring caption = platform::win32::Widen(button->slf.caption);
    ::DrawTextW(item.hDC, caption.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(item.hDC, old);
    // The focus rectangle sits 4 px inside the button's edge.
    if ((item.itemState & ODS_FOCUS) != 0) {
      ::InflateRect(&r, -4, -4);
      ::DrawFocusRect(item.hDC, &r);
    }
    return true;
  }
  return false;
}

bool Win32SlfPanel::OnMessageCount(int x, int y) const {
  for (const auto& label : labels_) {
    // labels_ holds only shown labels, so a hidden message-count label never matches.
    if (label->control == SlfControl::MessageCountLabel && ::PtInRect(&label->rect, POINT{x, y})) return true;
  }
  return false;
}

// The password edit takes focus first; the user-name edit only when the password edit is hidden.
void Win32SlfPanel::FocusBox() const {
  if (::IsWindowVisible(password_)) {
    ::SetFocus(password_);
  } else if (::IsWindowVisible(userName_)) {
    ::SetFocus(userName_);
  }
}

void Win32SlfPanel::ClearPassword() const {
  ::SetWindowTextW(password_, L"");
}

void Win32SlfPanel::ClearBoth() const {
  ::SetWindowTextW(userName_, L"");
  ::SetWindowTextW(password_, L"");
}

namespace {
std::string EditText(HWND edit) {
  const int length = ::GetWindowTextLengthW(edit);
  // One extra character gives GetWindowTextW room for its terminator. The resize below drops it
  // again before narrowing.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return platform::win32::Narrow(text);
}
}  // namespace

std::string Win32SlfPanel::UserName() const {
  return EditText(userName_);
}
std::string Win32SlfPanel::Password() const {
  return EditText(password_);
}
// The unlock box counts as present exactly when the password edit is shown.
bool Win32SlfPanel::HasUnlockBox() const {
  return ::IsWindowVisible(password_) != FALSE;
}

}  // namespace brivak::win32ui
