// Keeping the lock in front on Windows: while started, when another program's window lies on top
// of the window stack or holds the foreground, this program's visible topmost windows (the lock's
// covers, screen and prompts) are raised to the top again, lowest first, so that their own order
// stays, and the highest of them takes the foreground back. A WinEvent hook (EVENT_SYSTEM_FOREGROUND,
// out of context) answers a change of the foreground at once; a timer looks again every
// kCheckInterval for what raised itself without taking the foreground (and for systems that do not
// report the foreground of other programs).
//
// Threading: Start, Stop and Pump run on the UI thread; the system calls the hook and the timer on
// that thread while it takes messages (the keeper needs no descriptor: EventFd is -1). The hook
// procedure reaches the keeper through one file-level pointer (a WinEvent hook carries no context);
// one keeper watches at a time.
#pragma once

#include <windows.h>

#include "platform/FrontKeeper.h"

namespace brivak::platform {

class Win32FrontKeeper final : public FrontKeeper {
 public:
  static constexpr UINT kCheckInterval = 100;  // milliseconds

  Win32FrontKeeper() = default;
  ~Win32FrontKeeper() override;  // stops
  Win32FrontKeeper(const Win32FrontKeeper&) = delete;
  Win32FrontKeeper& operator=(const Win32FrontKeeper&) = delete;

  void Start() override;
  void Stop() override;
  bool Started() const override { return started_; }
  int EventFd() const override { return -1; }
  // How many times this program's windows were raised again since the last call.
  int Pump() override;

  // Raises this program's windows when another program's lies on top or `foreground` is another
  // program's; true when it did.
  bool Answer(HWND foreground);

 private:
  static void CALLBACK OnForeground(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                    DWORD thread, DWORD time);
  static void CALLBACK OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);

  bool started_ = false;
  HWINEVENTHOOK hook_ = nullptr;  // null where the system has no such hook: the timer alone looks
  UINT_PTR timer_ = 0;
  int raised_ = 0;  // since the last Pump
};

}  // namespace brivak::platform
