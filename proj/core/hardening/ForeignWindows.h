// What a lock does to the windows of other programs: the task-manager scan (`TaskMgrTimer`, every
// `TaskMgrScanTime` ms while `StopTaskMgr` is on), `DisableTaskManager` in secure mode,
// auto-minimise (`HideWindows`, `autoHide`) and `MinimizeWindows` before the lock. Which windows
// count is decided in WindowRules.
//
// Main thread. The timer runs on the program's main loop through `schedule`; this object and the
// references outlive every tick scheduled (the owner keeps it for the whole run).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "common/LogSink.h"
#include "platform/DesktopWindows.h"

namespace brivak::core {

class ForeignWindows {
 public:
  // `schedule(delay, task)` runs `task` once on the main thread after `delay`.
  using Schedule = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
  ForeignWindows(platform::DesktopWindows& windows, LogSink& log, Schedule schedule);

  // One scan: every task manager and system monitor is asked to close; the debug line
  // "(TMTimer) Closed taskmanger handle: " + its id for each. Returns how many.
  int CloseTaskManagers();
  // Starts (or restarts with a new interval) the scan every `intervalMs` (at least 50).
  void StartTaskMgrTimer(std::uint32_t intervalMs);
  // Stops the scan; a tick already scheduled does nothing.
  void StopTaskMgrTimer();
  bool TaskMgrTimerRunning() const { return running_; }

  // `DisableTaskManager` (secure mode, administrators): debug "DisableTaskManager", the first task
  // manager found is closed, debug "taskmanger handle: " + its id (0 when none).
  void DisableTaskManager();
  // `EnableTaskManager`: debug "EnableTaskManager". There is no policy to lift: the scan stops with
  // the lock.
  void EnableTaskManager();

  // `HideWindows`, one status tick with `autoHide` on: the active window of another program, unless
  // spared, goes to the back (event log and debug "The AutoMinimize feature hid this window: ",
  // debug "AutoMinimize: \"title\"\r"); then `bringToFront` puts the lock first and the debug line
  // "TopWin HideWindows2: " + the new active title follows. Nothing while `dialogOpen` (the options
  // dialog or another prompt of the lock) or while this program owns the active window. True when
  // a window was pushed back.
  bool HideWindows(bool dialogOpen, const std::function<void()>& bringToFront);

  // `MinimizeWindowsBeforeLock`: every other program's window is iconified (EWMH). Returns how many.
  int MinimizeWindows();

 private:
  bool CloseWindow(const platform::TopLevelWindow& window);
  void Tick(std::uint64_t generation);

  platform::DesktopWindows& windows_;
  LogSink& log_;
  Schedule schedule_;
  std::chrono::milliseconds interval_{750};
  std::uint64_t generation_ = 0;
  bool running_ = false;
};

}  // namespace brivak::core
