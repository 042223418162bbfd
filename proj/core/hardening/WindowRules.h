// Which windows of other programs a lock deals with: the task managers that TaskMgrTimer closes
// (by title, and the Linux system monitors by WM_CLASS: the one list of them is here) and the
// titles auto-minimise never pushes away (`WINDOWS_TO_NEVER_HIDE`).
#pragma once

#include <array>
#include <string_view>

#include "platform/DesktopWindows.h"

namespace brivak::core {

// Titles of the task manager, matched exactly.
inline constexpr std::array<std::string_view, 2> kTaskManagerTitles{"Windows Task Manager", "Task Manager"};

// The system monitors of Linux desktops, by either part of WM_CLASS (case-insensitive).
inline constexpr std::array<std::string_view, 10> kSystemMonitorClasses{"gnome-system-monitor",
                                                                        "mate-system-monitor",
                                                                        "xfce4-taskmanager",
                                                                        "lxtask",
                                                                        "ksysguard",
                                                                        "plasma-systemmonitor",
                                                                        "qps",
                                                                        "lxqt-taskmanager",
                                                                        "deepin-system-monitor",
                                                                        "gnome-usage"};

// `WINDOWS_TO_NEVER_HIDE`.
inline constexpr std::array<std::string_view, 7> kWindowsToNeverHide{
    "Screen Saver", "Blank Screen Saver", "Windows Screen Saver", "Passwords", "ScreenSaver search",
    "Brivak",       "Security Warning"};

// A task manager or a system monitor.
bool IsTaskManagerWindow(const platform::TopLevelWindow& window);

// Auto-minimise leaves the window alone: its title is one of kWindowsToNeverHide (exactly, case
// counts) or contains "BRIVAK" in upper case.
bool NeverHidden(std::string_view title);

// The first way to close a window that applies: _NET_CLOSE_WINDOW where a window manager closes
// windows, else WM_DELETE_WINDOW where the window takes it, else XKillClient.
platform::CloseMethod ChooseCloseMethod(bool windowManagerCloses, bool takesDeleteWindow);

}  // namespace brivak::core
