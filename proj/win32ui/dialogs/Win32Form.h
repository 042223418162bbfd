// The frame of the Win32 lock's own dialogs (note form, message reader, away picker, account
// dialogs): a topmost window owned by the lock window, with child controls in the system's dialog
// font, run modally on the main loop (the owner disabled meanwhile, Tab, Enter and Escape handled
// as in a dialog box). A form only draws and forwards input: what it accepts is decided in core.
//
// UI thread only. Cancel may be called while Run is on the stack (from a task the loop runs): Run
// returns soon after, and a message box the form opened is closed with it.
#pragma once

#include <windows.h>

#include <string>

#include "proj/win32ui/Win32MainLoop.h"

namespace brivak::win32ui {

class Win32Form {
 public:
  // The window is made hidden, with a client area of `width` x `height`, centred on `owner` (on the
  // primary monitor when `owner` is null).
  Win32Form(HWND owner, const std::wstring& caption, int width, int height);
  virtual ~Win32Form();
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

  // Shows the form and runs `loop` until Finish or Cancel; true when finished as accepted.
  bool Run(Win32MainLoop& loop);
  // Ends a running form as cancelled (the lock is ending), with any message box it opened.
  void Cancel();
  HWND Window() const { return window_; }

 protected:
  // A child control; `id` reaches OnCommand.
  HWND Add(const wchar_t* windowClass, const std::wstring& text, DWORD style, int x, int y, int w, int h,
           int id = 0, DWORD exStyle = 0);
  HWND AddEdit(const std::wstring& text, DWORD style, int x, int y, int w, int h, int id);
  HWND AddButton(const std::wstring& caption, int x, int y, int w, int h, int id, bool isDefault = false);
  void MakeBold(HWND control);
  void Finish(bool accepted);
  // A message box above the form (modal to it); the button pressed.
  int Box(const std::string& text, const std::string& caption, UINT flags);
  void StartTimer(UINT_PTR id, UINT ms) { ::SetTimer(window_, id, ms, nullptr); }
  void StopTimer(UINT_PTR id) { ::KillTimer(window_, id); }

  static std::string TextOf(HWND control);
  static void SetText(HWND control, const std::string& text);

  // A button or a control's notification.
  virtual void OnCommand(int id, int code) {
    (void)id;
    (void)code;
  }
  virtual void OnTimer(UINT_PTR id) { (void)id; }
  // A key or a click bound for the form or one of its controls, before the dialog keys; true: handled.
  virtual bool OnInput(const MSG& msg) {
    (void)msg;
    return false;
  }
  // Escape, a button with the id IDCANCEL, the close box: cancels unless a form says otherwise.
  virtual void OnEscape() { Finish(false); }
  // Once, when the form is shown and has the focus.
  virtual void OnShown() {}
  // The control that gets the focus when the form shows.
  HWND firstFocus_ = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND owner_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HFONT bold_ = nullptr;
  bool done_ = false;
  bool accepted_ = false;
};

}  // namespace brivak::win32ui
