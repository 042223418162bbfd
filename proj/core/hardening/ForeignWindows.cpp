/*
 * Carries out the lock's actions on other programs' windows through DesktopWindows: closing task
 * managers and system monitors, pushing the active foreign window to the back, and iconifying
 * every foreign window. The repeating scan is a chain of Tick calls, each scheduling the next on
 * the main loop. Start and Stop share a generation counter, so a chain from an earlier start ends
 * at its next tick.
 */
#include "proj/core/hardening/ForeignWindows.h"

#include <algorithm>
#include <string>

#include "proj/core/hardening/WindowRules.h"

namespace brivak::core {

ForeignWindows::ForeignWindows(platform::DesktopWindows& windows, LogSink& log, Schedule schedule)
    : windows_(windows), log_(log), schedule_(std::move(schedule)) {}

bool ForeignWindows::CloseWindow(const platform::TopLevelWindow& window) {
  const bool wmCloses = windows_.WindowManagerCloses();
  // The delete-window probe runs only when the window manager does not close windows, since
  // ChooseCloseMethod ignores it otherwise.
  const auto method = ChooseCloseMethod(wmCloses, !wmCloses && windows_.TakesDeleteWindow(window.id));
  return windows_.Close(window.id, method);
}

int ForeignWindows::CloseTaskManagers() {
  int closed = 0;
  for (const auto& window : windows_.Windows()) {
    if (window.ours || !IsTaskManagerWindow(window)) continue;
    // A window whose close fails is neither logged nor counted; the next scan tries it again.
    if (!CloseWindow(window)) continue;
    log_.Debug("(TMTimer) Closed taskmanger handle: " + std::to_string(window.id));
    ++closed;
  }
  return closed;
}

void ForeignWindows::StartTaskMgrTimer(std::uint32_t intervalMs) {
  // Intervals under 50 ms are raised, so a request of 20 ms scans every 50 ms.
  interval_ = std::chrono::milliseconds(std::max<std::uint32_t>(intervalMs, 50));
  running_ = true;
  // Restarting bumps the generation, so after a start (1) and a restart (2) the pending tick of
  // generation 1 returns in Tick and only one chain runs.
  const std::uint64_t generation = ++generation_;
  schedule_(interval_, [this, generation] { Tick(generation); });
}

void ForeignWindows::StopTaskMgrTimer() {
  running_ = false;
  ++generation_;
}

void ForeignWindows::Tick(std::uint64_t generation) {
  if (!running_ || generation != generation_) return;
  CloseTaskManagers();
  schedule_(interval_, [this, generation] { Tick(generation); });
}

void ForeignWindows::DisableTaskManager() {
  log_.Debug("DisableTaskManager");
  std::uint64_t handle = 0;
  for (const auto& window : windows_.Windows()) {
    if (window.ours || !IsTaskManagerWindow(window)) continue;
    handle = window.id;
    // Only the first match is closed, and its close result is not checked.
    CloseWindow(window);
    break;
  }
  log_.Debug("taskmanger handle: " + std::to_string(handle));
}

void ForeignWindows::EnableTaskManager() {
  log_.Debug("EnableTaskManager");
}

bool ForeignWindows::HideWindows(bool dialogOpen, const std::function<void()>& bringToFront) {
  if (dialogOpen) return false;
  const auto active = windows_.ActiveWindow();
  if (!active || active->ours) return false;
  // Matching and logging use at most the first 255 characters of the title.
  const std::string title = active->title.substr(0, 255);
  if (NeverHidden(title)) return false;
  log_.WriteLog("The AutoMinimize feature hid this window: " + title);
  log_.Debug("The AutoMinimize feature hid this window: " + title);
  windows_.Lower(active->id);
  if (bringToFront) bringToFront();
  log_.Debug("AutoMinimize: \"" + title + "\"\r");
  // The active window is read again after bringToFront, so the line shows what came out on top.
  const auto now = windows_.ActiveWindow();
  log_.Debug("TopWin HideWindows2: " + (now ? now->title : std::string()));
  return true;
}

int ForeignWindows::MinimizeWindows() {
  int iconified = 0;
  for (const auto& window : windows_.Windows()) {
    if (window.ours) continue;
    if (windows_.Iconify(window.id)) ++iconified;
  }
  log_.Debug("MinimizeWindows: " + std::to_string(iconified) + " windows iconified");
  return iconified;
}

}  // namespace brivak::core
