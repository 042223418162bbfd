// The lock's windows as the lock session sees them: the lock screen window on the primary monitor,
// the black covers on the others, the keyboard and pointer grabs, staying in front. An interface
// (Qt, Win32) implements it beside LockDialogs and LockPanel; main thread only.
#pragma once

#include <cstdint>
#include <utility>

namespace brivak::core {

// A window of the platform's own as a number: the X window id on X11, the HWND's value on Windows;
// 0: none. Plug-ins get it to put their windows inside the lock.
using NativeWindowId = std::uint64_t;

// Which input grabs the lock screen holds.
struct InputGrabsHeld {
  bool keyboard = false;
  bool pointer = false;
};

class LockWindows {
 public:
  virtual ~LockWindows() = default;

  // Shows the lock screen window on the primary monitor (before the layout is applied).
  virtual void ShowLockScreen() = 0;
  // Covers every monitor: the lock screen on the primary one, black covers on the others; reuses
  // or releases the covers of an earlier call. Kept up to date while the lock exists.
  virtual void FillScreen() = 0;
  // Releases every cover and stops following monitor changes. Harmless when there are none.
  virtual void ReleaseCovers() = 0;
  // `lock`: takes the keyboard and pointer grabs on the lock screen, retrying on its own while
  // another client holds one; false when they are not held yet (the window reports it once on the
  // console and in the log).
  virtual bool TakeInputGrabs() = 0;
  // The grabs held now; both true on a display that has no grabs to take (nothing else gets input).
  virtual InputGrabsHeld HeldInputGrabs() = 0;
  // `unlock`: gives up both grabs and stops retrying. Harmless when nothing is held.
  virtual void ReleaseInputGrabs() = 0;
  // Brings the lock screen (and its covers) to the front and gives it the focus.
  virtual void BringToFront() = 0;
  // Hides the window for good; the owner destroys it afterwards. No event is sent after this.
  virtual void CloseWindow() = 0;
  // The lock screen window's own id; 0 where there is none.
  virtual NativeWindowId WindowId() = 0;
  // The pointer's position now, global coordinates.
  virtual std::pair<int, int> CursorPosition() = 0;
};

}  // namespace brivak::core
