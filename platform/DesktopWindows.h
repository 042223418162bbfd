// The top-level windows of the desktop's other programs, as a lock deals with them: task
// managers closed, the active window pushed to the back (auto-minimise), every window iconified
// before the lock. EWMH where a window manager runs, plain ICCCM and X requests where none does.
// Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brivak::platform {

struct TopLevelWindow {
  std::uint64_t id = 0;
  std::string title;       // _NET_WM_NAME, else WM_NAME
  std::string wmInstance;  // WM_CLASS, first part
  std::string wmClass;     // WM_CLASS, second part
  bool ours = false;       // a window of this process (_NET_WM_PID)
};

// How a window is asked to go, first choice first.
enum class CloseMethod {
  kNetCloseWindow,  // EWMH _NET_CLOSE_WINDOW to the window manager
  kDeleteWindow,    // ICCCM WM_DELETE_WINDOW to the program
  kKillClient,      // XKillClient: the server drops the program's connection
};

class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;
  // The mapped top-level client windows (the window manager's client list where one runs, else
  // the viewable children of the root window that are not override-redirect), bottom to top.
  virtual std::vector<TopLevelWindow> Windows() = 0;
  // The active window as the window manager tells it (_NET_ACTIVE_WINDOW); nullopt when no
  // window manager tells one.
  virtual std::optional<TopLevelWindow> ActiveWindow() = 0;
  // A window manager runs that closes windows on request (_NET_CLOSE_WINDOW in _NET_SUPPORTED).
  virtual bool WindowManagerCloses() = 0;
  // The window takes WM_DELETE_WINDOW (it is listed in its WM_PROTOCOLS).
  virtual bool TakesDeleteWindow(std::uint64_t id) = 0;
  // Asks the window to go by `method`; false when the request could not be sent.
  virtual bool Close(std::uint64_t id, CloseMethod method) = 0;
  // To the bottom of the stacking order without activating, moving or resizing it
  // (_NET_RESTACK_WINDOW where a window manager runs, else XLowerWindow).
  virtual bool Lower(std::uint64_t id) = 0;
  // Iconifies the window (ICCCM WM_CHANGE_STATE, as EWMH window managers expect).
  virtual bool Iconify(std::uint64_t id) = 0;
};

}  // namespace brivak::platform
