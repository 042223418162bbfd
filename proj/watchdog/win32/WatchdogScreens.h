// The Windows watchdog's hold on the desktop: black topmost covers, one per monitor, and its own
// low-level keyboard and mouse hooks, installed from the start and swallowing every event while the
// input is held (after a crash or a hand-over, until the new lock screen holds). Another program's
// window that comes to the front or is shown is noted, so that the covers can be raised again.
//
// Threading: the program's one thread makes this object and takes its messages; the hooks and the
// window events are called on that thread while it does. The hook procedures reach the object
// through one file-level pointer (hooks carry no context); one object exists at a time.
#pragma once

#include <windows.h>

#include <vector>

namespace brivak::watchdog {

class WatchdogScreens {
 public:
  WatchdogScreens();
  ~WatchdogScreens();
  WatchdogScreens(const WatchdogScreens&) = delete;
  WatchdogScreens& operator=(const WatchdogScreens&) = delete;

  // Shows the covers beneath the topmost windows shown now and above every other window; windows
  // shown later lie above them.
  void Map();
  // Puts the covers above every window again (showing them when they are not).
  void Raise();
  void Unmap();
  // Swallows every key and mouse event until ReleaseInput.
  void HoldInput() { holding_ = true; }
  void ReleaseInput() { holding_ = false; }
  bool HoldsInput() const { return holding_; }
  // True once since the last call when another program's window came to the front or was shown.
  bool TakeWindowAbove();
  // Whether both hooks are installed.
  bool HooksReady() const { return keyboardHook_ != nullptr && mouseHook_ != nullptr; }

 private:
  static LRESULT CALLBACK CoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam);
  static void CALLBACK WindowEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                   DWORD thread, DWORD time);
  // One cover per monitor, made or destroyed as the monitors are now.
  void Fit();
  // Shows the covers right below `above` (or HWND_TOPMOST: above every window).
  void Show(HWND above);
  // The lowest visible topmost window that is not ours (null: none).
  HWND LowestTopmost() const;
  bool Ours(HWND window) const;

  std::vector<HWND> covers_;
  bool shown_ = false;
  bool holding_ = false;
  bool windowAbove_ = false;
  HHOOK keyboardHook_ = nullptr;
  HHOOK mouseHook_ = nullptr;
  HWINEVENTHOOK foregroundHook_ = nullptr;
  HWINEVENTHOOK showHook_ = nullptr;
};

}  // namespace brivak::watchdog
