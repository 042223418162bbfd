// The instance's main loop on Windows: the UI thread's message loop, which also runs the closures
// posted to it (app::MainLoop). A message-only window is woken by PostMessage when a closure is
// posted from another thread; delayed closures wait for their time in the loop's own wait. A modal
// loop that is not ours (a message box's) runs them as well: the same message and a timer reach the
// wake window there.
//
// Threading: Post, PostAfter and Quit may be called from any thread (the queue is guarded by
// mutex_); Run, ProcessPending and the filters belong to the thread that made the loop.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "proj/app/MainLoop.h"

namespace brivak::win32ui {

class Win32MainLoop final : public app::MainLoop {
 public:
  // A message filter sees each message before it is translated and dispatched; true: it was handled
  // and is not dispatched.
  using Filter = std::function<bool(MSG&)>;

  Win32MainLoop();
  ~Win32MainLoop() override;
  Win32MainLoop(const Win32MainLoop&) = delete;
  Win32MainLoop& operator=(const Win32MainLoop&) = delete;

  void Post(Task task) override;
  void PostAfter(std::chrono::milliseconds delay, Task task) override;
  void Quit() override;
  void ProcessPending() override;

  // Runs until Quit.
  void Run();
  // Until Quit or `done`, at most `timeout`; true when `done` held (tests and modal waits).
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  // Filters run newest first. The id removes the filter again.
  int AddFilter(Filter filter);
  void RemoveFilter(int id);
  // An exception escaping a task or a filter goes here (the loop goes on); none: it is dropped.
  void SetErrorHandler(std::function<void(const std::string&)> handler) { onError_ = std::move(handler); }

 private:
  using Clock = std::chrono::steady_clock;
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Runs the tasks that are due; the wait until the next delayed one (INFINITE when none).
  DWORD RunDueTasks();
  void DispatchWaiting();
  void Guarded(const std::function<void()>& work);

  HWND wake_ = nullptr;  // the message-only window that PostMessage wakes
  std::mutex mutex_;     // guards queue_, delayed_, quit_
  std::deque<Task> queue_;
  std::multimap<Clock::time_point, Task> delayed_;
  bool quit_ = false;
  std::map<int, Filter> filters_;  // UI thread only
  int nextFilter_ = 1;
  std::function<void(const std::string&)> onError_;
};

}  // namespace brivak::win32ui
