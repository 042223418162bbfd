// Shell_NotifyIcon on a thread of its own. The shell answers each call by SendMessage; a busy shell
// would hold up the caller (under Wine without a window manager, docking an icon in an X tray waits
// two seconds), and on the UI thread that would hold up the lock launch and the lock's keyboard
// hook with it. The calls run in their order; the destructor runs those still waiting, then ends
// the thread.
//
// Threading: Call from any thread; `done` runs on the icon thread.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace brivak::win32ui {

class Win32ShellIcon {
 public:
  using Done = std::function<void(bool succeeded)>;

  Win32ShellIcon();
  ~Win32ShellIcon();
  Win32ShellIcon(const Win32ShellIcon&) = delete;
  Win32ShellIcon& operator=(const Win32ShellIcon&) = delete;

  // Shell_NotifyIconW(message, &data) on the icon thread; `done` gets its result.
  void Call(DWORD message, const NOTIFYICONDATAW& data, Done done = {});

 private:
  struct Pending {
    DWORD message;
    NOTIFYICONDATAW data;
    Done done;
  };
  void Run();

  std::mutex mutex_;  // guards pending_, stopping_
  std::condition_variable wake_;
  std::deque<Pending> pending_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest exists
};

}  // namespace brivak::win32ui
