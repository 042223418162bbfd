// The unlock panel of the Win32 lock screen, drawn from an SLF layout model (core::LoadSlfLayout):
// the user-name and password boxes and the buttons are child windows (EDIT, owner-drawn BUTTON);
// labels, clocks, images (WIC: BMP, JPEG, PNG), bevels, group boxes and plug-in areas are painted by
// the lock screen window with GDI through Paint. UI thread only.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "proj/core/layout/SlfLayout.h"
#include "proj/win32ui/Win32Gdi.h"

namespace brivak::win32ui {

// Child window ids of the panel, as WM_COMMAND reports them.
enum PanelId : int {
  kUserNameId = 101,
  kPasswordId = 102,
  kOkId = 103,
  kChangePasswordId = 104,
  kLeaveMessageId = 105,
};

class Win32SlfPanel {
 public:
  explicit Win32SlfPanel(HWND parent);
  ~Win32SlfPanel();
  Win32SlfPanel(const Win32SlfPanel&) = delete;
  Win32SlfPanel& operator=(const Win32SlfPanel&) = delete;

  // Applies a loaded layout: the fixed controls are placed and shown, or hidden when the model has
  // none; the created objects replace those of an earlier layout. `pluginError` gives the caption of
  // a PLUGIN section that did not start (nullopt: it started and draws its own window).
  using PluginStarter = std::function<std::optional<std::string>(const core::SlfPluginSpec&)>;
  void Apply(const core::SlfLayout& layout, const PluginStarter& startPlugin);
  // Frees the created objects; the fixed controls stay (hidden until the next Apply).
  void FreeCreated();
  // Writes the time into the visible clock and uptime labels; true when one changed.
  bool Tick(const platform::LocalTime& now, long long lockSeconds, long long systemSeconds);
  void SetMessageCount(std::size_t count);
  void SetAwayMessage(const std::string& text);
  // The unlock box's message, under the password edit and the OK button; empty hides it. A layout
  // applied anew hides it too.
  void SetUnlockMessage(const std::string& text);

  // Paints the background, the created objects and the fixed labels.
  void Paint(HDC dc, const RECT& client) const;
  // The colours of an edit of the panel (WM_CTLCOLOREDIT); null for another window.
  HBRUSH EditColors(HWND edit, HDC dc) const;
  // Draws an owner-drawn button of the panel (WM_DRAWITEM); false for another control.
  bool DrawButton(const DRAWITEMSTRUCT& item) const;
  // True when (x, y), client coordinates, lies on the visible message-count label.
  bool OnMessageCount(int x, int y) const;

  HWND UserNameEdit() const { return userName_; }
  HWND PasswordEdit() const { return password_; }
  void FocusBox() const;
  void ClearPassword() const;
  void ClearBoth() const;
  std::string UserName() const;
  std::string Password() const;
  bool HasUnlockBox() const;

 private:
  struct Label;
  struct Created;
  struct Button;
  struct EditLook {
    core::SlfColor text = 0, back = 0;
    GdiObject font, brush;
  };
  void PlaceEdit(HWND edit, EditLook& look, const std::optional<core::SlfControlSpec>& slf);
  void PlaceButton(const core::SlfLayout& layout, core::SlfControl flat, core::SlfControl standard,
                   HWND window, int width);
  platform::LocalTime now_{};  // the analog clock's time, from the last Tick

  HWND parent_;
  core::SlfColor background_ = core::kSlfBlack;
  HWND userName_ = nullptr;
  HWND password_ = nullptr;
  HWND ok_ = nullptr;
  HWND changePassword_ = nullptr;
  HWND leaveMessage_ = nullptr;
  std::vector<std::unique_ptr<Button>> buttons_;  // the look of each shown button
  EditLook userNameLook_, passwordLook_;
  std::vector<std::unique_ptr<Label>> labels_;  // the fixed labels shown, and the analog clock
  std::vector<std::unique_ptr<Created>> created_;
  std::wstring unlockMessage_;  // empty: none shown
  RECT unlockMessageRect_{};
};

}  // namespace brivak::win32ui
