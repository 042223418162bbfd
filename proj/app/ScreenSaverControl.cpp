/*
 * Runs the lock's screen savers on the main loop: the search fills the list file, LockStarted arms
 * a one-off start-up saver and a repeating idle tick, and LockEnded disarms them. Each timer
 * carries the generation current when it was posted and does nothing once a later LockStarted or
 * LockEnded has bumped it. Input that ends a saver counts as the program's own input for the idle
 * time.
 */
#include "proj/app/ScreenSaverControl.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace brivak::app {

namespace fs = std::filesystem;

ScreenSaverControl::ScreenSaverControl(ScreenSaverPorts ports) : ports_(std::move(ports)) {}

// A saver still shown when the control goes is ended; Stop is harmless without one.
ScreenSaverControl::~ScreenSaverControl() { ports_.display.Stop(); }

SaverSearchFolders ScreenSaverControl::SearchFolders() const {
  SaverSearchFolders folders;
  folders.hackFolders = ports_.hackFolders;
  folders.configFolder = ports_.configFolder;
  folders.SysDir = ports_.SysDir;
  return folders;
}

// Only the `searching` callback is set, so each folder gives a console line and found savers give
// none. The count returned is this search's, not the list file's total, and a failed write gives
// 0.
int ScreenSaverControl::GetScreenSavers() {
  const SaverSearchProgress progress{
      [this](const std::string& folder) { ports_.log.Mem("Searching " + folder + "..."); }, {}};
  const SaverList found = ports_.scrFiles ? SearchScrFiles(*ports_.scrFiles, ports_.SysDir, progress)
                                          : SearchScreenSavers(SearchFolders(), progress);
  const std::string error = WriteScreenSaverList(DatPath(), ReadScreenSaverList(DatPath()), found);
  if (!error.empty()) {
    ports_.log.Mem("EX: " + error);
    return 0;
  }
  ports_.log.Mem("Found " + std::to_string(found.size()));
  ports_.log.Mem("Search complete");
  return static_cast<int>(found.size());
}

std::vector<core::SaverMenuEntry> ScreenSaverControl::MenuEntries() const {
  return core::ScreenSaversIntoMenu(ReadScreenSaverList(DatPath()));
}

void ScreenSaverControl::SettingsChanged(const core::ScreenSaverSettings& settings) {
  // Outside a lock the change is dropped; the next LockStarted copies the settings afresh.
  if (!locked_) return;
  settings_ = settings;
}

void ScreenSaverControl::LockStarted(const core::ScreenSaverSettings& settings, std::function<void()> focusBox) {
  settings_ = settings;
  focusBox_ = std::move(focusBox);
  locked_ = true;
  CurrentScreenSaver_.clear();
  WasScreenSaverRunningLastTick_ = false;
  const std::uint64_t generation = ++generation_;
  std::error_code ec;
  // An error while checking counts as missing, so the search runs then too.
  if (!fs::exists(DatPath(), ec)) GetScreenSavers();
  if (settings_.loadSaverOnStartup) {
    ports_.loop.PostAfter(kLoadSaverDelay, [this, generation] { loadSaverTimerTimer(generation); });
  }
  ScheduleTick(generation);
}

void ScreenSaverControl::LockEnded() {
  locked_ = false;
  ++generation_;
  focusBox_ = {};
  ports_.display.Stop();
}

void ScreenSaverControl::loadSaverTimerTimer(std::uint64_t generation) {
  if (!locked_ || generation != generation_) return;
  // A saver already shown, such as one chosen from the menu within the delay, is left in place.
  if (ports_.display.Running()) {
    ports_.log.Debug("[loadSaverTimer] Screensaver is running");
    return;
  }
  ports_.log.Debug("[loadSaverTimer] Screensaver not running (SSrun=false), running DefaultSaver");
  RunSaver(settings_.defaultSaver);
}

void ScreenSaverControl::ScheduleTick(std::uint64_t generation) {
  ports_.loop.PostAfter(kSaverCheckInterval, [this, generation] {
    if (!locked_ || generation != generation_) return;
    // The next tick is queued before this one does its work: one per kSaverCheckInterval for as
    // long as the generation matches.
    ScheduleTick(generation);
    IdleSaverTick();
  });
}

void ScreenSaverControl::screensaverClick(const std::string& path) {
  ports_.log.Debug("screensaver: " + path);
  RunSaver(path);
  CurrentScreenSaver_ = path;
}

void ScreenSaverControl::Preview(const std::string& path, std::function<void()> ended) {
  ports_.log.Debug("screensaver preview: " + path);
  ports_.display.Start(path, [this, ended = std::move(ended)] {
    ports_.idle.AppInput();
    if (ended) ended();
  });
}

bool ScreenSaverControl::RunSaver(const std::string& path) {
  // The input that ends a saver is the program's own input: the idle time starts again.
  return ports_.display.Start(path, [this] {
    ports_.idle.AppInput();
    // focusBox_ is empty before LockStarted and after LockEnded, so a saver ended outside a lock
    // moves no focus.
    if (focusBox_) focusBox_();
  });
}

void ScreenSaverControl::IdleSaverTick() {
  if (!locked_ || !settings_.runSaverOnIdle) return;
  const std::string saverFile = core::SaverFileName(settings_.defaultSaver);
  core::IdleSaverInput in;
  in.appIdleMs = ports_.idle.AppIdleTime();
  in.idleDelay = settings_.idleDelay;
  in.saverRunning = ports_.display.Running();
  in.wasRunningLastTick = WasScreenSaverRunningLastTick_;
  // The threshold in ms: an idleDelay of 300 gives 300000, so an idle time of 299999 is not there
  // yet. A negative idleDelay gives a negative limit, which counts as reached at once.
  const std::int64_t limit = static_cast<std::int64_t>(in.idleDelay) * 1000;
  const bool reached = limit < 0 || in.appIdleMs >= static_cast<std::uint64_t>(limit);
  if (reached && !in.saverRunning) {
    // MouseMoved records the position, so it is asked only when the threshold is met.
    in.mouseMoved = ports_.display.MouseMoved();
  }
  // The process list is searched only for a hack default saver while no saver is shown; for the
  // blank saver the value stays false.
  in.saverProcessRunning = !core::IsBlankSaver(settings_.defaultSaver) && !in.saverRunning &&
                           ports_.display.ProcessRunning(saverFile);
  const core::IdleSaverStep step = core::IdleSaverRule(in);
  WasScreenSaverRunningLastTick_ = step.wasRunningLastTick;
  if (step.thresholdMet) {
    ports_.log.Debug("_________IDLE TIME MET_____________");
    ports_.log.Debug("brivak3 = " + saverFile + " or " + core::SaverFileName(CurrentScreenSaver_));
  }
  // A saver that cannot be started says nothing, and no launch is logged for it.
  if (step.startSaver && RunSaver(settings_.defaultSaver)) {
    try {
      // A failure to write the log line goes to the console and does not stop the tick.
      ports_.log.WriteLog(core::SaverLaunchedLine(settings_.idleDelay));
    } catch (const std::exception& e) {
      ports_.log.Mem(std::string("EX: ") + e.what());
    }
  }
  // A saver process already running ends the tick before the focus step.
  if (step.procRunning) {
    ports_.log.Debug("proc running");
    return;
  }
  if (step.focusBox) {
    ports_.log.Debug("focusbox to compensate");
    if (focusBox_) focusBox_();
  }
}

}  // namespace brivak::app
