// The bar along the bottom of the Win32 lock screen (`panBottom`): a child window drawn with GDI in
// the colour of [BrivakBar] color, with the menu button "Brivak Menu", the small buttons (minimise,
// options, help) and the system-information panel on its right. It only draws and reports clicks;
// what they do is the lock session's. UI thread only.
//
// Not drawn here yet: the notebook with the mini-browser and the console, the network and console
// buttons.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "proj/core/lock/LockPanel.h"
#include "proj/win32ui/Win32Gdi.h"

namespace brivak::win32ui {

// What the bar's parts report; each may be empty.
struct Win32BarActions {
  std::function<void()> menu;      // the menu button
  std::function<void()> minimize;  // "Minimize the Brivak Bar"
  std::function<void()> options;   // "Options"
  std::function<void()> help;      // "Show Brivak Help"
  std::function<void()> idle;      // the idle row of the system panel
};

class Win32BrivakBar {
 public:
  static constexpr int kHeight = 85;
  static constexpr int kCollapsedHeight = 6;
  static constexpr int kPanelWidth = 118, kPanelHeight = 73;

  Win32BrivakBar(HWND parent, Win32BarActions actions);
  ~Win32BrivakBar();
  Win32BrivakBar(const Win32BrivakBar&) = delete;
  Win32BrivakBar& operator=(const Win32BrivakBar&) = delete;

  HWND Window() const { return window_; }
  // Along the bottom of the parent's client area, as high as the bar is now.
  void Place();
  void SetColor(COLORREF color);
  COLORREF Color() const { return color_; }
  void SetHeight(int height);
  int Height() const { return height_; }
  // A double click on the bar, or the minimise button: 85 <-> 6 pixels.
  void ToggleCollapsed() { SetHeight(height_ == kCollapsedHeight ? kHeight : kCollapsedHeight); }
  void Show(bool visible);
  bool Visible() const { return ::IsWindowVisible(window_) != FALSE; }
  // The menu button works once the lock is ready; it is drawn pressed while the menu is open.
  void SetMenuReady(bool ready);
  void SetMenuDown(bool down);
  // The screen point the menu opens from: the menu button's top left corner.
  POINT MenuPoint() const;
  void ShowSystemPanel(bool visible);
  // The rows given are replaced; rows left out keep their text.
  void UpdateSystemPanel(const core::SystemPanelTexts& texts);

 private:
  enum class Part { None, Menu, Minimize, Options, Help, Idle };
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint(HDC dc, const RECT& client);
  RECT PartRect(Part part) const;
  Part PartAt(int x, int y) const;

  HWND parent_;
  Win32BarActions actions_;
  HWND window_ = nullptr;
  COLORREF color_ = RGB(0x30, 0x30, 0x30);
  int height_ = kHeight;
  bool menuReady_ = false;
  bool menuDown_ = false;
  bool menuHot_ = false;
  bool panelVisible_ = true;
  core::SystemPanelTexts rows_;
  GdiObject buttonFont_, panelFont_;
};

}  // namespace brivak::win32ui
