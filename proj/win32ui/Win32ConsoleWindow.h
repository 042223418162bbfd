// The locker's console window on Windows ("Brivak 3 Console"): a picture strip on top and the read-only text
// of the tray console below, in a multi-line edit. Keys: "z" makes it 400 pixels taller, "c" copies
// the whole text to the clipboard, Esc hides it; a click on the strip hides it; a click on the text
// ends the program when the start-up self-test failed (the exit-on-click state). UI thread only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "proj/core/logs/Console.h"

namespace brivak::win32ui {

// The console's window class, which the tests look for.
inline constexpr wchar_t kConsoleWindowClass[] = L"TBrivakConsole";

class Win32ConsoleWindow {
 public:
  Win32ConsoleWindow();
  ~Win32ConsoleWindow();
  Win32ConsoleWindow(const Win32ConsoleWindow&) = delete;
  Win32ConsoleWindow& operator=(const Win32ConsoleWindow&) = delete;

  // Replaces the text by the console's lines.
  void SetLines(const std::vector<std::string>& lines);
  // Applies one change of the tray console (new line, append to the last line, cleared).
  void Apply(const core::ConsoleEvent& event);
  std::string Text() const;

  // Called by a click on the text while `exitOnClick` answers true.
  void SetExitOnClick(std::function<bool()> exitOnClick, std::function<void()> exitProgram);

  // "Show Console": 680 wide, half the primary screen's height less 48, in front.
  void ShowConsole();
  // The console during start-up: centred on the primary screen at its own size, not activated.
  void ShowStartup();
  void Hide();
  bool Visible() const;
  HWND Window() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK TextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  // The window's keys; true when handled.
  bool Key(WPARAM key);
  void Layout();
  void AppendRaw(const std::wstring& text);
  void CopyToClipboard();

  HWND window_ = nullptr;
  HWND strip_ = nullptr;
  HWND text_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH stripBrush_ = nullptr;
  WNDPROC textProc_ = nullptr;  // the edit control's own procedure
  std::function<bool()> exitOnClick_;
  std::function<void()> exitProgram_;
};

}  // namespace brivak::win32ui
