// The options dialog of the Win32 interface ("Options", heading "Brivak Options"), built from the one
// description of its pages (core::OptionsPages): the page list on the left, the page's controls on
// the right (a control per OptionKind), OK and Cancel. It edits a copy of the settings; OK checks
// the copy (core::OptionsRules) and hands it to `apply`, which applies and saves it as the Qt
// dialog's OK does. Made for one modal showing; UI thread only.
//
// Pieces of the description this dialog does not build yet (they show a line saying so): adding and
// editing users (the user table and "&Delete User" are here), the away-message and screen-saver lists, the
// layout list's buttons (preview, edit, copy, delete), the server status, the deployment and export buttons,
// and the font list of the bar page (its name is never stored: the font is Tahoma).
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/LogSink.h"
#include "common/UserList.h"
#include "proj/app/ShellContext.h"
#include "proj/core/layout/OptionsLists.h"
#include "proj/core/options/OptionsPages.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/win32ui/Win32Gdi.h"
#include "proj/win32ui/Win32MainLoop.h"

namespace brivak::win32ui {

struct Win32OptionsPorts {
  const core::TBrivakSettings& settings;  // copied when the dialog is made
  UserList& users;                        // read by OK's multi-user check
  LogSink& log;
  // Applies and saves the edited copy; an error text when it could not be saved.
  std::function<std::string(const core::TBrivakSettings& edited)> apply;
  std::string theLocalIP = {};
  std::string theLocalHost = {};
  std::string tlsFingerprint = {};
  std::string appData = {};  // ending in "/": the layout folders are beneath it
};

class Win32OptionsDialog {
 public:
  // Owned by `owner` (the lock screen, or null from the tray): topmost, above it.
  Win32OptionsDialog(HWND owner, Win32OptionsPorts ports);
  ~Win32OptionsDialog();
  Win32OptionsDialog(const Win32OptionsDialog&) = delete;
  Win32OptionsDialog& operator=(const Win32OptionsDialog&) = delete;

  void SettingsToControls();
  // Shows the dialog and runs `loop` until OK applied the settings (true), or Cancel, Escape, the
  // window's close or Cancel() (false). The owner is disabled meanwhile.
  bool Run(Win32MainLoop& loop);
  // Ends a running dialog as cancelled, closing a colour dialog or message box it has open.
  void Cancel();
  // Shows the page numbered `number` (as the page list does).
  void ShowPage(int number);
  const core::TBrivakSettings& Draft() const { return draft_; }
  HWND Window() const { return window_; }
  // The control of a described item (its name), or of a piece ("edtBrivakBarColor"); null if none.
  HWND Control(const std::string& name) const { return Named(name); }

 private:
  struct Bound {
    const core::OptionItem* item;
    HWND control;
  };
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  HWND Child(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, RECT r,
             const std::string& name = {});
  int TextWidth(const std::string& text) const;
  void BuildPage(const core::OptionsPage& page, HWND into);
  // Builds `item` at x, y on `page`; the size it took.
  SIZE BuildItem(const core::OptionItem& item, HWND page, int x, int y);
  SIZE BuildCustom(const core::OptionItem& item, HWND page, int x, int y);
  void OnCommand(const std::string& name, int code, HWND from);
  bool Filter(MSG& msg);
  void ControlsToSettings();
  void Ok();
  void Finish(bool ok);
  void UpdateHotkeyLabel();
  // The multi-user rule: the user table, its buttons and the user permissions are open exactly
  // while multi-user mode is checked ("&Delete User" only with a row selected).
  void MultiUserRule();
  // The user table from the user-list file (`LoadUserList`), and "&Delete User", which writes the
  // file at once; a write that fails is told and the table read back.
  void LoadUsers();
  void DeleteUser();
  // The layout list of a kind (Normal or HTML), the current layout selected.
  void ListLayoutKind(bool html);
  void ChooseColorFor(const std::string& swatch, const std::string& edit);
  void PaintSwatch(const DRAWITEMSTRUCT& draw);
  bool Checked(const std::string& name) const;
  void SetChecked(const std::string& name, bool checked);
  std::string TextOf(const std::string& name) const;
  void SetText(const std::string& name, const std::string& text);
  HWND Named(const std::string& name) const;
  std::string NameOf(HWND control) const;

  HWND owner_;
  Win32OptionsPorts ports_;
  core::TBrivakSettings draft_;
  HWND window_ = nullptr;
  HWND list_ = nullptr;
  std::vector<std::pair<int, HWND>> pages_;  // page number, its window, in list order
  std::vector<Bound> bound_;
  std::map<std::string, HWND> named_;
  std::map<HWND, std::string> names_;
  std::map<std::string, std::string> allowed_;  // edit name -> the characters it takes
  std::map<std::string, std::string> colorOf_;  // swatch name -> the edit holding its colour text
  std::string fontColor_;                       // the bar font's colour text
  std::vector<core::LayoutRow> layouts_;        // the rows of the layout list
  std::vector<UserRow> users_;                  // the rows of the user table
  COLORREF custom_[16] = {};
  GdiObject font_, bold_, heading_;
  int nextId_ = 1000;
  bool done_ = false;
  bool ok_ = false;
};

// Opens the options dialog owned by `owner` (null: a window of its own, as from the tray), from the
// program's live settings, and runs it modally on `loop`; true when OK applied and saved them. The
// caller has authorised the administrator ("change Options").
bool RunWin32OptionsDialog(HWND owner, Win32MainLoop& loop, const app::ShellContext& shell);

}  // namespace brivak::win32ui
