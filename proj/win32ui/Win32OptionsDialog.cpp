/*
 * Builds and runs a modal options window: a page list on the left and one child page per
 * core::OptionsPages entry, each laid out from its option items, with one page shown at a time.
 * Controls made from standard items are recorded in bound_, and every named control can be found
 * through named_ and names_. SettingsToControls fills them from draft_ and ControlsToSettings
 * reads them back into it. Page notifications reach Handle and OnCommand, which keep dependent
 * controls in step. Run installs a message filter on the Win32MainLoop and runs the loop until
 * done_ is set; Ok validates and applies before finishing with true.
 */
#include "proj/win32ui/Win32OptionsDialog.h"

#include <commdlg.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <stdexcept>

#include "platform/win32/WinText.h"
#include "proj/core/layout/SlfValues.h"
#include "proj/core/options/OptionsRules.h"

namespace brivak::win32ui {

namespace {

constexpr const wchar_t* kDialogClass = L"TfrmOptions";
constexpr const wchar_t* kPageClass = L"TfrmOptionsPage";
// Used for centring and for CreateWindowExW; the client area is smaller, so the layout below works
// from GetClientRect.
constexpr int kWidth = 720, kHeight = 580;  // the frame's outer size
// kBand is the heading band above the list and pages; kButtons is the strip below them for the
// address labels and OK/Cancel.
constexpr int kListWidth = 150, kBand = 40, kButtons = 44;
constexpr int kRow = 24;
constexpr int kFirstPage = 1;  // the dialog opens on the layouts page, no list entry selected

std::wstring Wide(const std::string& text) {
  return platform::win32::Widen(text);
}

// A text box shows CR LF; the stored text has it already, a lone LF gets its CR.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR is added only before an LF that lacks one, so converting twice adds nothing. Example: a
    // LF b CR LF c becomes a CR LF b CR LF c.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Reads a whole decimal int and clamps it to [min, max]. Empty text, trailing characters or
// overflow give min. Example: with 1..60, "75" gives 60 and "7x" gives 1.
int ParseNumber(const std::string& text, int min, int max) {
  int value = min;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) value = min;
  return std::clamp(value, min, max);
}

struct OwnedWindows {
  HWND owner;
  std::vector<HWND> found;
};

// EnumThreadWindows callback: collects the thread's top-level windows owned by the dialog frame
// and returns TRUE so the enumeration goes on.
BOOL CALLBACK CollectOwned(HWND window, LPARAM param) {
  auto* owned = reinterpret_cast<OwnedWindows*>(param);
  if (::GetWindow(window, GW_OWNER) == owned->owner) owned->found.push_back(window);
  return TRUE;
}

}  // namespace

Win32OptionsDialog::Win32OptionsDialog(HWND owner, Win32OptionsPorts ports)
    : owner_(owner), ports_(std::move(ports)), draft_(ports_.settings) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32OptionsDialog::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kDialogClass;
  ::RegisterClassExW(&windowClass);
  windowClass.lpfnWndProc = &Win32OptionsDialog::PageProc;
  windowClass.lpszClassName = kPageClass;
  ::RegisterClassExW(&windowClass);

  // Centred on the owner's window rectangle when there is an owner, else on the primary screen.
  // Example: an owner at left 100 and 1000 wide gives left = 100 + (1000 - 720) / 2 = 240.
  RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (owner_ != nullptr) ::GetWindowRect(owner_, &area);
  const int left = area.left + (area.right - area.left - kWidth) / 2;
  const int top = area.top + (area.bottom - area.top - kHeight) / 2;
  // this travels as lpCreateParams and WindowProc stores it at WM_NCCREATE. Handle is still
  // skipped until window_ is assigned here.
  window_ = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kDialogClass,
                              L"Options", WS_POPUP | WS_CAPTION | WS_SYSMENU, left, top, kWidth, kHeight,
                              owner_, nullptr, instance, this);
  if (window_ == nullptr) throw std::runtime_error("the options dialog cannot be created");

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  // Three fonts come from the system message font: regular for every control (Child sets it), bold
  // for headings and group titles, and bold at 1.5 times the height for the top band. font_ must
  // be set before the first Child call.
  font_.Reset(::CreateFontIndirectW(&metrics.lfMessageFont));
  LOGFONTW bold = metrics.lfMessageFont;
  bold.lfWeight = FW_BOLD;
  bold_.Reset(::CreateFontIndirectW(&bold));
  bold.lfHeight = bold.lfHeight * 3 / 2;
  heading_.Reset(::CreateFontIndirectW(&bold));

  RECT client;
  ::GetClientRect(window_, &client);
  // The list and pages end at bottom; the address labels and the buttons sit in the strip below
  // it.
  const int bottom = client.bottom - kButtons;
  HWND band = Child(window_, L"STATIC", "Brivak Options", SS_LEFT | SS_CENTERIMAGE,
                    {12, 4, client.right - 12, kBand - 4});
  ::SendMessageW(band, WM_SETFONT, reinterpret_cast<WPARAM>(heading_.Get()), FALSE);
  // The page list is named "tv". Its indices match pages_ because both are filled in the loop
  // below, and OnCommand relies on this to switch pages.
  list_ = Child(window_, L"LISTBOX", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
                {8, kBand, 8 + kListWidth, bottom}, "tv");
  const RECT pageArea{16 + kListWidth, kBand, client.right - 8, bottom};
  for (const core::OptionsPage& page : core::OptionsPages()) {
    ::SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(page.tree).c_str()));
    // Each page is a window of the page class with this as create parameter, so PageProc forwards
    // its controls' notifications. It is made without WS_VISIBLE; ShowPage shows one page at a
    // time.
    HWND into = ::CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, Wide(page.tree).c_str(), WS_CHILD,
                                  pageArea.left, pageArea.top, pageArea.right - pageArea.left,
                                  pageArea.bottom - pageArea.top, window_, nullptr, instance, this);
    // pages_ pairs a page number with its window, at the same index as its list entry.
    pages_.emplace_back(page.number, into);
    BuildPage(page, into);
  }
  Child(window_, L"STATIC", ports_.theLocalIP, SS_LEFT, {12, bottom + 14, 160, bottom + 32}, "lblMyIP");
  Child(window_, L"STATIC", ports_.theLocalHost, SS_LEFT, {164, bottom + 14, 360, bottom + 32},
        "lblMyHostname");
  // Its ID is set to IDOK, and Cancel's to IDCANCEL, so both arrive in Handle as the standard
  // commands.
  HWND ok = Child(window_, L"BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP,
                  {client.right - 176, bottom + 10, client.right - 96, bottom + 36}, "btnOK");
  ::SetWindowLongPtrW(ok, GWLP_ID, IDOK);
  HWND cancel = Child(window_, L"BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP,
                      {client.right - 88, bottom + 10, client.right - 8, bottom + 36}, "btnCancel");
  ::SetWindowLongPtrW(cancel, GWLP_ID, IDCANCEL);
  // Opens on the first page with no list entry selected, since ShowPage skips the selection for
  // kFirstPage.
  ShowPage(kFirstPage);
  ports_.log.Debug("options:end FormCreate");
}

// Clearing GWLP_USERDATA on the frame and every page first sends messages during DestroyWindow to
// DefWindowProcW instead of into this instance.
Win32OptionsDialog::~Win32OptionsDialog() {
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    for (const auto& [number, page] : pages_) ::SetWindowLongPtrW(page, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

LRESULT CALLBACK Win32OptionsDialog::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32OptionsDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // During CreateWindowExW window_ is still null, so the creation messages get default handling.
  if (self == nullptr || self->window_ == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

// A page passes its controls' notifications on to the dialog.
LRESULT CALLBACK Win32OptionsDialog::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32OptionsDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Only commands and owner-draw requests are forwarded; painting and everything else stay the
  // page's default.
  if (self != nullptr && self->window_ != nullptr && (message == WM_COMMAND || message == WM_DRAWITEM)) {
    return self->Handle(message, wParam, lParam);
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32OptionsDialog::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const auto from = reinterpret_cast<HWND>(lParam);
      // OK runs only for a command with no sending control or one sent by btnOK.
      if (LOWORD(wParam) == IDOK && (from == nullptr || from == Named("btnOK"))) {
        Ok();
        return 0;
      }
      // IDCANCEL from any sender ends the dialog without applying anything.
      if (LOWORD(wParam) == IDCANCEL) {
        Finish(false);
        return 0;
      }
      // Other notifications are routed by the sender's registered name; an unnamed control passes
      // an empty name.
      if (from != nullptr) OnCommand(NameOf(from), HIWORD(wParam), from);
      return 0;
    }
    case WM_DRAWITEM:
      // In this code only the swatches are owner-drawn, so every WM_DRAWITEM is painted as a
      // swatch; TRUE reports it drawn.
      PaintSwatch(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    // Closing the frame cancels. The window is not destroyed here: Run hides it and the destructor
    // destroys it.
    case WM_CLOSE:
      Finish(false);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

// Creates a visible child with the regular font and the next control ID; edits and list boxes get
// a sunken edge. A non-empty name is registered both ways, so a later control with the same name
// takes it over in named_.
HWND Win32OptionsDialog::Child(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, RECT r,
                               const std::string& name) {
  const bool edit = std::wstring(cls) == L"EDIT" || std::wstring(cls) == L"LISTBOX";
  const int id = nextId_++;
  HWND control = ::CreateWindowExW(
      edit ? WS_EX_CLIENTEDGE : 0, cls, Wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, r.left, r.top,
      r.right - r.left, r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
  if (!name.empty()) {
    named_[name] = control;
    names_[control] = name;
  }
  return control;
}

// Measures text as a label shows it: '&' markers are dropped first, so "&Add" is measured as
// "Add". The font is selected into the frame's DC and restored before the DC is released.
int Win32OptionsDialog::TextWidth(const std::string& text) const {
  std::wstring shown = Wide(text);
  shown.erase(std::remove(shown.begin(), shown.end(), L'&'), shown.end());
  HDC dc = ::GetDC(window_);
  HGDIOBJ old = ::SelectObject(dc, font_.Get());
  SIZE size{};
  ::GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(window_, dc);
  return size.cx;
}

// Lays items out top to bottom. An item with sameRow continues to the right of the one before;
// otherwise a new row starts 4 pixels below the last row's tallest piece. A change of group adds a
// bold title. Example: after a row ending at 54, a new group puts its title at 62..80 and the row
// at 82.
void Win32OptionsDialog::BuildPage(const core::OptionsPage& page, HWND into) {
  RECT area;
  ::GetClientRect(into, &area);
  HWND heading = Child(into, L"STATIC", page.heading, SS_LEFT, {0, 0, area.right, 22});
  ::SendMessageW(heading, WM_SETFONT, reinterpret_cast<WPARAM>(bold_.Get()), FALSE);
  int rowTop = 30, rowBottom = 30, x = 0;
  std::string group;
  for (const core::OptionItem& item : page.items) {
    if (!item.sameRow) {
      rowTop = rowBottom + 4;
      if (item.group != group) {
        group = item.group;
        if (!group.empty()) {
          rowTop += 4;
          HWND title = Child(into, L"STATIC", group, SS_LEFT, {0, rowTop, area.right, rowTop + 18});
          ::SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(bold_.Get()), FALSE);
          rowTop += 20;
        }
      }
      // x restarts on each row: 0 outside a group, 14 inside one.
      x = group.empty() ? 0 : 14;
      rowBottom = rowTop;
    }
    // x moves past the item plus an 8-pixel gap, and the row's bottom grows to its tallest item.
    const SIZE size = BuildItem(item, into, x, rowTop);
    x += size.cx + 8;
    rowBottom = std::max<int>(rowBottom, rowTop + size.cy);
    // A note goes below the row, 15 pixels per line, with lines counted by LF, and pushes the next
    // row down. Example: a note with two LFs takes 45 pixels.
    if (!item.note.empty()) {
      const int lines = 1 + static_cast<int>(std::count(item.note.begin(), item.note.end(), '\n'));
      Child(into, L"STATIC", WithCrLf(item.note), SS_LEFT | SS_NOPREFIX,
            {group.empty() ? 18 : 32, rowBottom, area.right, rowBottom + 15 * lines});
      rowBottom += 15 * lines;
    }
  }
}

// Builds one item's label, control and suffix from (x, y) and returns the width and height used.
// Controls made through `control` take the item's name and go into bound_ with a pointer to the
// item, which SettingsToControls and ControlsToSettings walk later.
SIZE Win32OptionsDialog::BuildItem(const core::OptionItem& item, HWND page, int x, int y) {
  RECT area;
  ::GetClientRect(page, &area);
  int width = 0;
  const auto label = [&](const std::string& text) {
    if (text.empty()) return;
    // The label takes its text width plus 4, and 4 more pixels are left before the next piece.
    const int w = TextWidth(text) + 4;
    Child(page, L"STATIC", text, SS_LEFT, {x + width, y + 3, x + width + w, y + 20});
    width += w + 4;
  };
  const auto control = [&](const wchar_t* cls, DWORD style, int w, int h) {
    HWND made = Child(page, cls, "", style | WS_TABSTOP, {x + width, y, x + width + w, y + h}, item.name);
    width += w;
    bound_.push_back({&item, made});
    return made;
  };
  switch (item.kind) {
    case core::OptionKind::Check: {
      // Its width is the caption plus 24 for the box. The caption is set afterwards because
      // `control` creates every control with empty text.
      HWND box = control(L"BUTTON", BS_AUTOCHECKBOX, TextWidth(item.caption) + 24, 20);
      ::SetWindowTextW(box, Wide(item.caption).c_str());
      return {width, kRow};
    }
    case core::OptionKind::Number:
      label(item.caption);
      // ES_NUMBER refuses non-digits as they are typed; the range is applied when the box loses
      // focus and on OK, through ParseNumber.
      control(L"EDIT", ES_NUMBER | ES_AUTOHSCROLL, 64, 22);
      if (!item.suffix.empty()) {
        const int w = TextWidth(item.suffix) + 4;
        Child(page, L"STATIC", item.suffix, SS_LEFT | SS_NOPREFIX,
              {x + width + 2, y + 3, x + width + 2 + w, y + 20});
        width += w + 2;
      }
      return {width, kRow};
    case core::OptionKind::Choice: {
      label(item.caption);
      int w = 40;
      // As wide as the longest choice plus 36 for the arrow, at least 40 and at most 320. The 220
      // height is the dropped-down list's.
      for (const std::string& choice : item.choices) w = std::max(w, TextWidth(choice) + 36);
      HWND box = control(L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, std::min(w, 320), 220);
      for (const std::string& choice : item.choices) {
        ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(choice).c_str()));
      }
      return {width, kRow};
    }
    case core::OptionKind::Text:
      label(item.caption);
      // Takes the rest of the row, clamped to 120..300 pixels.
      control(L"EDIT", ES_AUTOHSCROLL, std::max(120, std::min(300, static_cast<int>(area.right) - x - width)),
              22);
      // allowed_ holds the characters Filter lets through for this control name; other printable
      // characters typed into it are dropped.
      if (!item.allowed.empty()) allowed_[item.name] = item.allowed;
      return {width, kRow};
    case core::OptionKind::Memo: {
      label(item.caption);
      // The label sits on the first line and the memo below it at x across the page, so the
      // label's width is dropped and the size covers both.
      width = 0;
      HWND memo =
          Child(page, L"EDIT", "", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                {x, y + 22, area.right - 4, y + 22 + 64}, item.name);
      bound_.push_back({&item, memo});
      if (!item.allowed.empty()) allowed_[item.name] = item.allowed;
      return {static_cast<LONG>(area.right - 4 - x), 22 + 64};
    }
    case core::OptionKind::Custom:
      return BuildCustom(item, page, x, y);
  }
  return {0, 0};
}

// Builds the items that are not a standard kind, chosen by item name. None of them go into bound_,
// so SettingsToControls and ControlsToSettings read and set them by name. A name with no case here
// gets a disabled note in its place.
SIZE Win32OptionsDialog::BuildCustom(const core::OptionItem& item, HWND page, int x, int y) {
  RECT area;
  ::GetClientRect(page, &area);
  const std::string& name = item.name;
  int width = 0;
  const auto label = [&](const std::string& text) {
    if (text.empty()) return;
    const int w = TextWidth(text) + 4;
    Child(page, L"STATIC", text, SS_LEFT, {x + width, y + 3, x + width + w, y + 20});
    width += w + 4;
  };
  const auto combo = [&](const std::string& named, const std::vector<std::string>& entries, DWORD style) {
    int w = 60;
    for (const std::string& entry : entries) w = std::max(w, TextWidth(entry) + 36);
    HWND box = Child(page, L"COMBOBOX", "", style | WS_VSCROLL | WS_TABSTOP,
                     {x + width, y, x + width + w, y + 220}, named);
    for (const std::string& entry : entries) {
      ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(entry).c_str()));
    }
    width += w + 6;
    return box;
  };
  const auto swatch = [&](const std::string& named) {
    Child(page, L"BUTTON", "", BS_OWNERDRAW | WS_TABSTOP, {x + width, y, x + width + 40, y + 22}, named);
    width += 46;
  };
  if (name == "lblHotkey") {
    Child(page, L"STATIC", "", SS_LEFT | SS_NOPREFIX, {x, y + 3, x + 300, y + 20}, name);
    return {300, kRow};
  }
  if (name == "cboUpdates") {
    label(item.caption);
    combo(name, core::UpdateChoices(), CBS_DROPDOWNLIST);
    return {width, kRow};
  }
  if (name == "cboUnlockMechanism") {
    label(item.caption);
    combo(name, core::UnlockMethods(), CBS_DROPDOWNLIST);
    // The unlock note sits under the combo box, which is why this item reports kRow + 22 as its
    // height.
    Child(page, L"STATIC", "", SS_LEFT | SS_NOPREFIX, {x + 14, y + 26, area.right, y + 44}, "lblUnlockNote");
    return {width, kRow + 22};
  }
  if (name == "tbBrivakBarColor") {
    label(item.caption);
    swatch(name);
    Child(page, L"EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP, {x + width, y, x + width + 110, y + 22},
          "edtBrivakBarColor");
    width += 110;
    // colorOf_ ties the swatch to the edit it shows, so PaintSwatch paints that edit's colour; a
    // swatch with no entry paints fontColor_.
    colorOf_[name] = "edtBrivakBarColor";
    return {width, kRow};
  }
  if (name == "cboBrivakBarFont") {
    label(item.caption);
    // An editable drop-down: a size can be typed or picked. Typing is limited to digits under the
    // combo box's name, because Filter falls back to the typing edit's parent.
    combo("cboBrivakBarFontSize", {"7", "8", "9", "10", "12", "14", "16", "18", "20"}, CBS_DROPDOWN);
    allowed_["cboBrivakBarFontSize"] = "0123456789";
    swatch("tbBrivakBarFontColor");
    Child(page, L"BUTTON", "B", BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP,
          {x + width, y, x + width + 26, y + 22}, "tbBrivakBarFontBold");
    width += 26;
    return {width, kRow};
  }
  if (name == "usersLV") {
    // The table leaves 110 pixels at the right for the three buttons.
    const int right = area.right - 4 - 110;
    Child(page, L"STATIC", "Username\tPassword\tPermissions", SS_LEFT | SS_NOPREFIX,
          {x + 4, y, right, y + 16}, "lblUsersHeader");
    HWND table = Child(page, L"LISTBOX", "", LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_TABSTOP,
                       {x, y + 18, right, y + 18 + 110}, name);
    // The rows LoadUsers adds separate their columns with tabs, which line up at these two stops.
    INT stops[] = {80, 140};
    ::SendMessageW(table, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops));
    const auto button = [&](const std::string& caption, const std::string& named, int top) {
      Child(page, L"BUTTON", caption, BS_PUSHBUTTON | WS_TABSTOP, {right + 8, top, right + 108, top + 26},
            named);
    };
    button("&Add User", "btnAddUser", y + 18);
    button("&Edit User", "btnEditUser", y + 48);
    button("&Delete User", "btnDeleteUser", y + 78);
    Child(page, L"STATIC", "Adding and editing users: not in the Windows options dialog yet",
          SS_LEFT | SS_NOPREFIX, {x, y + 132, area.right, y + 148}, "lblUsersMissing");
    ::EnableWindow(Named("lblUsersMissing"), FALSE);
    return {static_cast<LONG>(area.right - 4 - x), 150};
  }
  if (name == "lvLayouts") {
    label("Layout &Mode:");
    // WS_GROUP on the first radio button and again on the list closes the group, so arrow keys
    // move between the two radio buttons only.
    Child(page, L"BUTTON", "Normal", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP,
          {x + width, y, x + width + 80, y + 20}, "radLayoutNormal");
    Child(page, L"BUTTON", "HTML", BS_AUTORADIOBUTTON, {x + width + 84, y, x + width + 164, y + 20},
          "radLayoutHTML");
    Child(page, L"LISTBOX", "", LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
          {x, y + 28, area.right - 4, y + 28 + 320}, name);
    return {static_cast<LONG>(area.right - 4 - x), 28 + 320};
  }
  if (name == "edtTlsFingerprint") {
    label(item.caption);
    // The edit is read-only and shows a fixed sentence when no fingerprint is given.
    const std::string shown =
        ports_.tlsFingerprint.empty() ? "none: commands are taken in plain HTTP only" : ports_.tlsFingerprint;
    // At least 120 pixels wide, otherwise out to the page's right edge.
    Child(page, L"EDIT", shown, ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP,
          {x + width, y, std::max<int>(x + width + 120, area.right - 4), y + 22}, name);
    return {static_cast<LONG>(area.right - 4 - x), kRow};
  }
  // A piece this dialog does not build yet says so where it would be.
  std::string what = item.caption.empty() ? item.key : item.caption;
  while (!what.empty() && (what.back() == ':' || what.back() == ' ')) what.pop_back();
  // Trailing colons and spaces were stripped from the caption (or the key when there is no
  // caption), so the note reads "Caption: not in the ...".
  HWND missing = Child(page, L"STATIC", what + ": not in the Windows options dialog yet",
                       SS_LEFT | SS_NOPREFIX, {x, y + 3, area.right, y + 20}, name);
  ::EnableWindow(missing, FALSE);
  return {static_cast<LONG>(area.right - x), kRow};
}

// An unknown name gives a null handle rather than an error; the calls below then act on no window.
HWND Win32OptionsDialog::Named(const std::string& name) const {
  const auto it = named_.find(name);
  return it == named_.end() ? nullptr : it->second;
}

std::string Win32OptionsDialog::NameOf(HWND control) const {
  const auto it = names_.find(control);
  return it == names_.end() ? std::string() : it->second;
}

// Only BST_CHECKED counts; an indeterminate state reads as unchecked.
bool Win32OptionsDialog::Checked(const std::string& name) const {
  return ::SendMessageW(Named(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32OptionsDialog::SetChecked(const std::string& name, bool checked) {
  ::SendMessageW(Named(name), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Reads the length first and allocates one more for the terminator GetWindowTextW writes, then
// trims the string back to the length.
std::string Win32OptionsDialog::TextOf(const std::string& name) const {
  HWND control = Named(name);
  const int length = ::GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return platform::win32::Narrow(text);
}

void Win32OptionsDialog::SetText(const std::string& name, const std::string& text) {
  ::SetWindowTextW(Named(name), Wide(text).c_str());
}

// Shows the page with the matching number and hides the rest. The list selection follows the page,
// except for kFirstPage, and is set only when it differs. The accounts page reloads the user list
// each time it is shown.
void Win32OptionsDialog::ShowPage(int number) {
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    const bool shown = pages_[i].first == number;
    ::ShowWindow(pages_[i].second, shown ? SW_SHOW : SW_HIDE);
    if (shown && static_cast<int>(::SendMessageW(list_, LB_GETCURSEL, 0, 0)) != static_cast<int>(i) &&
        number != kFirstPage) {
      ::SendMessageW(list_, LB_SETCURSEL, i, 0);
    }
  }
  ports_.log.Debug("OP.PageChanged");
  if (number == core::kAccountsPage && Named("usersLV") != nullptr) LoadUsers();
}

// Copies draft_ into the controls: bound items through their OptionValue accessors, then the
// custom controls by name.
void Win32OptionsDialog::SettingsToControls() {
  auto& log = ports_.log;
  log.Debug("OP.settingsToControls");
  for (const Bound& b : bound_) {
    const core::OptionItem& item = *b.item;
    const core::OptionValue& value = item.value;
    switch (item.kind) {
      case core::OptionKind::Check:
        ::SendMessageW(b.control, BM_SETCHECK, value.flag(draft_) ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
      case core::OptionKind::Number:
        ::SetWindowTextW(b.control, std::to_wstring(value.number(draft_)).c_str());
        break;
      case core::OptionKind::Choice: {
        int index = value.number(draft_);
        // A stored index outside the choice list is logged and replaced by the item's fallback.
        // Example: three choices and a stored 5 select item.fallback.
        if (index < 0 || index >= static_cast<int>(item.choices.size())) {
          log.Mem("Options: the stored " + item.key + " (" + std::to_string(index) +
                  ") cannot be shown; the dialog shows the default.");
          index = item.fallback;
        }
        ::SendMessageW(b.control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        break;
      }
      case core::OptionKind::Text:
      case core::OptionKind::Memo:
        ::SetWindowTextW(b.control, Wide(WithCrLf(value.text(draft_))).c_str());
        break;
      case core::OptionKind::Custom:
        break;
    }
  }
  // The unlock combo box shows Security.MultiUser as index 0 or 1, and its note follows the same
  // index.
  const int unlock = draft_.Security.MultiUser ? 1 : 0;
  ::SendMessageW(Named("cboUnlockMechanism"), CB_SETCURSEL, static_cast<WPARAM>(unlock), 0);
  SetText("lblUnlockNote", core::UnlockMethodNote(unlock));
  ::SendMessageW(Named("cboUpdates"), CB_SETCURSEL, static_cast<WPARAM>(core::UpdateChoiceOf(draft_.General)),
                 0);
  UpdateHotkeyLabel();
  ::EnableWindow(Named("memAllowedRemoteIPs"), Checked("chkAllowRemoteHTTPunlocking"));

  // The bar: colours and font as stored; what cannot be read opens with the default.
  std::string barColor = draft_.BrivakBar.color;
  // An unreadable colour is replaced only in the edit; draft_ gets the edit's text back on OK.
  if (!core::ParseSlfColor(barColor)) {
    log.Mem("Options: the stored BrivakBar color \"" + barColor + "\" cannot be read; the default is shown.");
    barColor = core::kDefaultBarColor;
  }
  SetText("edtBrivakBarColor", barColor);
  // fontColor_ holds the font colour for its swatch and for BarFontText on OK, because it has no
  // text control of its own.
  const FontSpec font = core::StoredBarFont(draft_.BrivakBar.statusFont);
  fontColor_ = font.color;
  if (!core::ParseSlfColor(fontColor_)) {
    log.Mem("Options: the stored font colour \"" + fontColor_ + "\" cannot be read; the default is shown.");
    fontColor_ = "clLime";
  }
  SetText("cboBrivakBarFontSize", std::to_string(font.size));
  SetChecked("tbBrivakBarFontBold", false);
  ::InvalidateRect(Named("tbBrivakBarFontColor"), nullptr, TRUE);
  log.Debug("OP.settingsToControls.LayoutMode");
  const bool html = draft_.General.LayoutMode != 0;
  // Both radio buttons are set explicitly, because BM_SETCHECK on one does not clear the other.
  SetChecked(html ? "radLayoutHTML" : "radLayoutNormal", true);
  SetChecked(html ? "radLayoutNormal" : "radLayoutHTML", false);
  log.Debug("OP.SelectLayoutFile");
  ListLayoutKind(html);
  log.Debug("OP.settingsToControls.SelectLayoutFile end");
  log.Debug("OP.settingsToControls.ReadSSinfo");
  LoadUsers();
}

// Reads the controls back into draft_: bound items by name, numbers clamped to the item's range, a
// Choice only when something is selected (CB_GETCURSEL gives -1 otherwise). Then come the custom
// controls: the update choice, the bar font rebuilt from the typed size (0..999), the bold toggle
// and fontColor_, the bar colour as typed, and layout mode 0 for Normal or 1 for HTML. LayoutFile
// is not read here; a layout click already wrote it.
void Win32OptionsDialog::ControlsToSettings() {
  ports_.log.Debug("OP.ControlsToSettings");
  for (const Bound& b : bound_) {
    const core::OptionItem& item = *b.item;
    const core::OptionValue& value = item.value;
    const std::string name = item.name;
    switch (item.kind) {
      case core::OptionKind::Check:
        value.flag(draft_) = Checked(name);
        break;
      case core::OptionKind::Number:
        value.setNumber(draft_, ParseNumber(TextOf(name), item.min, item.max));
        break;
      case core::OptionKind::Choice: {
        const auto index = static_cast<int>(::SendMessageW(b.control, CB_GETCURSEL, 0, 0));
        if (index >= 0) value.setNumber(draft_, index);
        break;
      }
      case core::OptionKind::Text:
      case core::OptionKind::Memo:
        value.text(draft_) = TextOf(name);
        break;
      case core::OptionKind::Custom:
        break;
    }
  }
  core::TakeUpdateChoice(draft_.General,
                         static_cast<int>(::SendMessageW(Named("cboUpdates"), CB_GETCURSEL, 0, 0)));
  const int size = ParseNumber(TextOf("cboBrivakBarFontSize"), 0, 999);
  draft_.BrivakBar.statusFont =
      core::BarFontText(draft_.BrivakBar.statusFont, size, Checked("tbBrivakBarFontBold"), fontColor_);
  draft_.BrivakBar.color = TextOf("edtBrivakBarColor");
  draft_.General.LayoutMode = Checked("radLayoutNormal") ? 0 : 1;
}

// Reloads the list on each call and shows each user as name, masked password and permission.
// users_ keeps the rows in list order, so a list index maps to a user. MultiUserRule then
// refreshes the enabling, since the reset clears the selection.
void Win32OptionsDialog::LoadUsers() {
  HWND table = Named("usersLV");
  users_ = ports_.users.LoadUserList(ports_.log);
  ::SendMessageW(table, LB_RESETCONTENT, 0, 0);
  for (const UserRow& user : users_) {
    const std::string row = user.name + "\t********\t" + user.permissionName;
    ::SendMessageW(table, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(row).c_str()));
  }
  MultiUserRule();
}

// With nothing selected LB_ERR (-1) becomes a huge size_t and returns early. The chosen row is
// removed from a copy that is saved; users_ is not edited. If the save fails, the error is logged
// and shown, and the reload shows the list as stored either way.
void Win32OptionsDialog::DeleteUser() {
  const auto row = static_cast<std::size_t>(::SendMessageW(Named("usersLV"), LB_GETCURSEL, 0, 0));
  if (row >= users_.size()) return;
  std::vector<UserRow> rows = users_;
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(row));
  try {
    ports_.users.SaveUserList(rows);
  } catch (const std::exception& e) {
    ports_.log.Mem(std::string("EX: ") + e.what());
    ::MessageBoxW(window_,
                  Wide(std::string("The user list could not be saved: ") + e.what() +
                       "\r\n\r\nThe list was left as it was.")
                      .c_str(),
                  L"Brivak", MB_OK | MB_ICONWARNING | MB_TOPMOST);
  }
  LoadUsers();
  ::SetFocus(Named("usersLV"));
}

// Enables the table with the multi-user check, and Delete only when a row is selected as well; Add
// and Edit stay disabled.
void Win32OptionsDialog::MultiUserRule() {
  const bool multi = Checked("chkMultiUser");
  const bool row = ::SendMessageW(Named("usersLV"), LB_GETCURSEL, 0, 0) != LB_ERR;
  ::EnableWindow(Named("usersLV"), multi);
  ::EnableWindow(Named("btnDeleteUser"), multi && row);
  ::EnableWindow(Named("btnAddUser"), FALSE);  // no Windows user dialog yet
  ::EnableWindow(Named("btnEditUser"), FALSE);
  // Every bound control in the same group as this rights item follows the multi-user state.
  const core::OptionItem* rights = core::FindOption("chkUserExitBrivak");
  for (const Bound& b : bound_) {
    if (rights != nullptr && b.item->group == rights->group) ::EnableWindow(b.control, multi);
  }
}

// With no application data folder the list stays empty; otherwise it lists the layout folder for
// the mode. layouts_ keeps list order for OnCommand. The stored LayoutFile is selected only when
// LayoutRowToSelect finds it.
void Win32OptionsDialog::ListLayoutKind(bool html) {
  HWND list = Named("lvLayouts");
  layouts_ = ports_.appData.empty() ? std::vector<core::LayoutRow>{}
                                    : core::ListLayouts(core::LayoutFolder(ports_.appData, html), html);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const core::LayoutRow& row : layouts_) {
    ::SendMessageW(list, LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(Wide(row.title + "   (" + row.fileName + ")").c_str()));
  }
  if (const auto select = core::LayoutRowToSelect(layouts_, draft_.General.LayoutFile)) {
    ::SendMessageW(list, LB_SETCURSEL, *select, 0);
  }
}

// The cboKey index maps to a letter from A for 0 to Z for 25; no selection or a higher index gives
// an empty letter. Example: index 2 gives C.
void Win32OptionsDialog::UpdateHotkeyLabel() {
  const int key = static_cast<int>(::SendMessageW(Named("cboKey"), CB_GETCURSEL, 0, 0));
  const std::string letter =
      key >= 0 && key < 26 ? std::string(1, static_cast<char>('A' + key)) : std::string();
  SetText("lblHotkey", core::HotkeyLabel(Checked("chkCtrl"), Checked("chkAlt"), Checked("chkShift"),
                                         Checked("chkWindows"), letter));
}

// Dispatches by control name and notification code, and each branch returns. The list branches
// also check the name, because LBN_SELCHANGE shares its code with CBN_SELCHANGE.
void Win32OptionsDialog::OnCommand(const std::string& name, int code, HWND from) {
  if (name == "tv" && code == LBN_SELCHANGE) {
    const auto index = static_cast<std::size_t>(::SendMessageW(list_, LB_GETCURSEL, 0, 0));
    if (index < pages_.size()) ShowPage(pages_[index].first);
    return;
  }
  if (name == "usersLV" && code == LBN_SELCHANGE) {
    MultiUserRule();
    return;
  }
  if (name == "btnDeleteUser" && code == BN_CLICKED) {
    DeleteUser();  // erased without asking, as on Linux
    return;
  }
  if (name == "lvLayouts" && code == LBN_SELCHANGE) {
    // `btnSetAsLayoutClick`: the layout clicked is the one OK stores.
    const auto row = static_cast<std::size_t>(::SendMessageW(from, LB_GETCURSEL, 0, 0));
    // The clicked layout's path goes into draft_ at once; it is stored only if OK applies draft_.
    if (row < layouts_.size()) {
      draft_.General.LayoutFile = layouts_[row].path;
      ports_.log.Mem("User chose " + layouts_[row].path + " layout.");
    }
    return;
  }
  if (code == BN_CLICKED) {
    if (name == "radLayoutNormal" || name == "radLayoutHTML") ListLayoutKind(name == "radLayoutHTML");
    if (name == "chkMultiUser") MultiUserRule();
    if (name == "chkCtrl" || name == "chkAlt" || name == "chkShift" || name == "chkWindows")
      UpdateHotkeyLabel();
    if (name == "chkAllowRemoteHTTPunlocking") {
      ::EnableWindow(Named("memAllowedRemoteIPs"), Checked("chkAllowRemoteHTTPunlocking"));
    }
    // A required field is also asked for; a field not asked for is not required.
    for (const auto& [ask, require] : core::AskRequirePairs()) {
      if (name == require && Checked(require)) SetChecked(ask, true);
      if (name == ask && !Checked(ask)) SetChecked(require, false);
    }
    if (name == "tbBrivakBarColor") ChooseColorFor(name, "edtBrivakBarColor");
    if (name == "tbBrivakBarFontColor") ChooseColorFor(name, {});
    return;
  }
  if (code == CBN_SELCHANGE) {
    if (name == "cboKey") UpdateHotkeyLabel();
    if (name == "cboUnlockMechanism") {
      const auto index = static_cast<int>(::SendMessageW(from, CB_GETCURSEL, 0, 0));
      // chkMultiUser follows the combo box: it is checked only for index 1.
      SetChecked("chkMultiUser", index == 1);
      SetText("lblUnlockNote", core::UnlockMethodNote(index));
      MultiUserRule();
    }
    return;
  }
  if (code == EN_CHANGE && name == "edtBrivakBarColor") {
    ::InvalidateRect(Named("tbBrivakBarColor"), nullptr, TRUE);
    return;
  }
  // Every edit sends this; only bound Number items are rewritten, clamped. Example: 90 typed into
  // a 1..60 box becomes 60 when the box loses focus.
  if (code == EN_KILLFOCUS) {
    // A spin box brings a typed value back into its range when it loses the focus.
    for (const Bound& b : bound_) {
      if (b.control == from && b.item->kind == core::OptionKind::Number) {
        SetText(name, std::to_string(ParseNumber(TextOf(name), b.item->min, b.item->max)));
      }
    }
  }
}

// Opens the colour picker on the current colour, or black when it cannot be read. It shares
// custom_, so custom colours last while the dialog lives. With no edit name the font colour in
// fontColor_ is chosen. done_ set while the picker was open means the dialog was cancelled, and
// the result is dropped.
void Win32OptionsDialog::ChooseColorFor(const std::string& swatch, const std::string& edit) {
  const std::string current = edit.empty() ? fontColor_ : TextOf(edit);
  CHOOSECOLORW choose{};
  choose.lStructSize = sizeof choose;
  choose.hwndOwner = window_;
  choose.rgbResult = Gdi(core::ParseSlfColor(current).value_or(0));
  choose.lpCustColors = custom_;
  choose.Flags = CC_RGBINIT | CC_FULLOPEN;
  if (!::ChooseColorW(&choose) || done_) return;
  const std::string text = core::SlfColorText(static_cast<core::SlfColor>(choose.rgbResult));
  if (edit.empty()) {
    fontColor_ = text;
  } else {
    SetText(edit, text);
  }
  ::InvalidateRect(Named(swatch), nullptr, TRUE);
}

// Paints a swatch in the colour from its edit (through colorOf_) or in fontColor_. Text that is
// not a colour shows a grey cross-hatch, and EN_CHANGE repaints as the user types. A brush is made
// for each paint and deleted after the fill.
void Win32OptionsDialog::PaintSwatch(const DRAWITEMSTRUCT& draw) {
  const std::string name = NameOf(draw.hwndItem);
  const auto edit = colorOf_.find(name);
  const std::string text = edit != colorOf_.end() ? TextOf(edit->second) : fontColor_;
  RECT r = draw.rcItem;
  ::DrawEdge(draw.hDC, &r, (draw.itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
  const auto color = core::ParseSlfColor(text);
  HBRUSH brush =
      color ? ::CreateSolidBrush(Gdi(*color)) : ::CreateHatchBrush(HS_DIAGCROSS, RGB(0x80, 0x80, 0x80));
  ::FillRect(draw.hDC, &r, brush);
  ::DeleteObject(brush);
  if (draw.itemState & ODS_FOCUS) ::DrawFocusRect(draw.hDC, &r);
}

// Reads the controls into draft_ and validates before anything is applied. A bad bar colour, or
// multi-user without one admin, shows a box and the page concerned and keeps the dialog open.
void Win32OptionsDialog::Ok() {
  ControlsToSettings();
  // Validation first: nothing is applied or saved while it refuses.
  if (!core::ParseSlfColor(draft_.BrivakBar.color)) {
    ::MessageBoxW(window_,
                  Wide("The background color \"" + draft_.BrivakBar.color + "\" is not a colour.").c_str(),
                  L"Brivak", MB_OK | MB_ICONWARNING | MB_TOPMOST);
    ShowPage(12);
    return;
  }
  if (draft_.Security.MultiUser &&
      core::RefusesMultiUser(true, HasOneAdmin(ports_.users.LoadUserList(ports_.log)))) {
    ::MessageBoxW(window_, Wide(core::kNoAccountsText).c_str(), Wide(core::kNoAccountsCaption).c_str(),
                  MB_OK | MB_ICONSTOP | MB_TOPMOST);
    ShowPage(core::kAccountsPage);
    return;
  }
  // The message boxes above run their own loops, and Cancel may set done_ meanwhile. apply returns
  // an error text, empty on success; with no apply set, nothing is saved and the dialog still
  // finishes with OK.
  if (done_) return;  // cancelled while a box was open
  const std::string error = ports_.apply ? ports_.apply(draft_) : std::string();
  if (!error.empty()) {
    ::MessageBoxW(window_, Wide("The settings could not be saved: " + error).c_str(), L"Brivak",
                  MB_OK | MB_ICONWARNING | MB_TOPMOST);
    return;
  }
  Finish(true);
}

// The first call fixes the result; later calls, such as Escape after OK, change nothing.
void Win32OptionsDialog::Finish(bool ok) {
  if (done_) return;
  ok_ = ok;
  done_ = true;
}

// Ends as cancelled, then looks for windows on this thread that the dialog frame owns directly.
void Win32OptionsDialog::Cancel() {
  Finish(false);
  // A colour dialog or message box of this dialog closes as cancelled; its modal loop then returns.
  OwnedWindows owned{window_, {}};
  ::EnumThreadWindows(::GetCurrentThreadId(), &CollectOwned, reinterpret_cast<LPARAM>(&owned));
  // Posted, not sent, so each owned window handles its IDCANCEL in its own modal loop.
  for (HWND window : owned.found) ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
}

// Acts only on messages for the frame or its descendants, and true keeps the loop from dispatching
// one. Escape and F1 are taken before the controls see them. Characters above 255 are dropped, and
// so are printable characters missing from allowed_ for the control or its combo-box parent;
// characters below 32, such as Backspace, pass. Everything else goes through IsDialogMessageW for
// Tab, Enter and mnemonic keys.
bool Win32OptionsDialog::Filter(MSG& msg) {
  if (msg.hwnd != window_ && !::IsChild(window_, msg.hwnd)) return false;
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
    Finish(false);  // Escape acts as Cancel, also in a text box of several lines
    return true;
  }
  // F1 is taken on key-up and only logged.
  if (msg.message == WM_KEYUP && msg.wParam == VK_F1) {
    ports_.log.Mem("options HELP");
    return true;
  }
  if (msg.message == WM_CHAR) {
    const auto c = static_cast<wchar_t>(msg.wParam);
    if (c > 255) return true;  // refused everywhere
    std::string name = NameOf(msg.hwnd);
    if (name.empty()) name = NameOf(::GetParent(msg.hwnd));  // the edit inside a combo box
    const auto allowed = allowed_.find(name);
    if (allowed != allowed_.end() && c >= 32 &&
        allowed->second.find(static_cast<char>(c)) == std::string::npos) {
      return true;
    }
  }
  return ::IsDialogMessageW(window_, &msg) != FALSE;
}

// Makes the dialog modal by hand: it disables the owner, installs the filter and runs the loop
// until done_. The filter is removed before return because it captures this.
bool Win32OptionsDialog::Run(Win32MainLoop& loop) {
  ports_.log.Debug("ShowModal");
  if (owner_ != nullptr) ::EnableWindow(owner_, FALSE);
  ::ShowWindow(window_, SW_SHOW);
  ::SetForegroundWindow(window_);
  ::SetFocus(list_);
  const int filter = loop.AddFilter([this](MSG& msg) { return Filter(msg); });
  loop.RunUntil([this] { return done_; }, std::chrono::milliseconds::max());
  loop.RemoveFilter(filter);
  // The owner is enabled again before the frame is hidden, so it can take activation back. The
  // return value is true only when OK finished the dialog.
  if (owner_ != nullptr) ::EnableWindow(owner_, TRUE);
  ::ShowWindow(window_, SW_HIDE);
  ports_.log.Debug("optionsmodalresult:" + std::string(ok_ ? "1" : "2"));
  ports_.log.Debug(ok_ ? "OK clicked in options" : "cancel clicked in options form");
  return ok_;
}

// Builds the ports from the shell context, fills the dialog's controls from draft_ and runs it
// modally on the given loop. The dialog is destroyed on return, and true means OK applied the
// settings.
bool RunWin32OptionsDialog(HWND owner, Win32MainLoop& loop, const app::ShellContext& shell) {
  shell.log.Debug("creating options form");
  Win32OptionsPorts ports{shell.settings, shell.users, shell.log, shell.applyOptions};
  ports.theLocalIP = shell.values.theLocalIP;
  ports.theLocalHost = shell.values.theLocalHost;
  ports.tlsFingerprint = shell.tlsFingerprint;
  ports.appData = shell.values.appData;
  Win32OptionsDialog dialog(owner, std::move(ports));
  shell.log.Debug("frmOptions.SettingsToControls");
  dialog.SettingsToControls();
  return dialog.Run(loop);
}

}  // namespace brivak::win32ui
