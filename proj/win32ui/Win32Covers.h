// Black covers over every monitor: topmost tool windows (no taskbar button, never activated), one per
// monitor that EnumDisplayMonitors reports. Made hidden at start-up and fitted again whenever the
// display changes (WM_DISPLAYCHANGE reaches every top-level window), so that a lock request covers
// every screen at once, before the lock screen is built. UI thread only.
#pragma once

#include <windows.h>

#include <vector>

#include "proj/core/lock/CoveragePlan.h"

namespace brivak::win32ui {

// The monitors now, the primary one flagged.
std::vector<core::MonitorInfo> Win32Monitors();

class Win32Covers {
 public:
  // `skipPrimary`: the primary monitor gets no cover (the lock screen is there).
  explicit Win32Covers(bool skipPrimary = false);
  ~Win32Covers();
  Win32Covers(const Win32Covers&) = delete;
  Win32Covers& operator=(const Win32Covers&) = delete;

  // Shows every cover, topmost, without taking the focus, and paints it at once.
  void Show();
  void Hide();
  bool Shown() const { return shown_; }
  // Fits the covers to the monitors now (made, moved or destroyed); shown ones stay shown.
  void Fit();
  const std::vector<HWND>& Windows() const { return windows_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool skipPrimary_;
  bool shown_ = false;
  std::vector<HWND> windows_;
};

}  // namespace brivak::win32ui
