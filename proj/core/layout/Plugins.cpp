/*
 * Starts, tracks and stops layout plug-ins, which are separate executables in the plug-in folder.
 * Launch refuses unusable names, checks that the file exists and may be run, and spawns the file
 * with the start argument. Each started path goes into loaded_ and each process into running_.
 * UnloadPlugins spawns a stop run for every loaded path and moves the running processes to
 * stopping_ with a shared deadline. A timer set through ports_.after calls EndOverdue, which ends
 * any that still run once their deadline has passed. CheckStarted reports a plug-in that ended
 * with a non-zero status soon after its start.
 */
#include "proj/core/layout/Plugins.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "proj/core/layout/PluginComments.h"

namespace brivak::core {

namespace fs = std::filesystem;

namespace {

// Any one of the owner, group or other execute bits is enough. fs::status follows symlinks, and an
// error or a non-regular target gives false.
bool RegularWithExecuteBit(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status)) return false;
#if defined(_WIN32)
  return true;  // Windows has no execute bit: the file's type decides
#endif
  constexpr fs::perms anyExec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  return (status.permissions() & anyExec) != fs::perms::none;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Only '/' counts as a separator. "a/b/c" gives "c", and a path with no slash is returned whole.
std::string FileName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string PluginOutcome::ErrorCaption() const {
  return "Plugin Error #" + std::to_string(error);
}

std::string PluginFolder(const std::string& appPath) {
  return appPath + kPluginFolderName;
}

// The result is a plain concatenation, so `folder` is expected to end in "/" as PluginFolder's
// result does.
std::optional<std::string> PluginPath(const std::string& folder, std::string_view name) {
  if (!IsSafePluginName(name)) return std::nullopt;
  return folder + std::string(name);
}

// Splits at spaces, tabs, CR and LF with no quoting, and drops empty pieces. "  10  20\tx" gives
// {"10","20","x"}; empty or blank-only text gives an empty list.
std::vector<std::string> SplitPluginParameters(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    std::size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\r' &&
           text[end] != '\n') {
      ++end;
    }
    if (end > i) out.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

// argv[0] is the plug-in's own path, argv[1] the start argument, and the parameters follow
// unchanged.
std::vector<std::string> PluginStartArgv(const std::string& path,
                                         const std::vector<std::string>& parameters) {
  std::vector<std::string> argv{path, kPluginStartArgument};
  argv.insert(argv.end(), parameters.begin(), parameters.end());
  return argv;
}

std::vector<std::string> PluginStopArgv(const std::string& path) {
  return {path, kPluginStopArgument};
}

std::string LockWindowEntry(std::uint64_t window) {
  return std::string(kLockWindowVariable) + "=" + std::to_string(window);
}

Plugins::Plugins(PluginPorts ports) : ports_(std::move(ports)) {}

bool Plugins::IsExecutable(const std::string& path) const {
  return ports_.isExecutable ? ports_.isExecutable(path) : RegularWithExecuteBit(path);
}

// Asks lockWindow on every call. When there is no callback or it returns 0, the list is empty;
// otherwise it holds only the BRIVAK_LOCK_WINDOW entry.
std::vector<std::string> Plugins::Environment() const {
  const std::uint64_t window = ports_.lockWindow ? ports_.lockWindow() : 0;
  if (window == 0) return {};
  return {LockWindowEntry(window)};
}

// once is false, so the same file may be started again while it runs, and loaded_ then holds its
// path more than once.
PluginOutcome Plugins::StartInRect(const std::string& name, int left, int top, int width, int height) {
  return Launch(name,
                {std::to_string(left), std::to_string(top), std::to_string(width), std::to_string(height)},
                false);
}

PluginOutcome Plugins::Start(const std::string& name, const std::string& parameters) {
  return Launch(name, SplitPluginParameters(parameters), true);
}

// The checks run in order: name, duplicate (only when `once`), existence, execute permission. A
// duplicate returns early with no error and no report.
PluginOutcome Plugins::Launch(const std::string& name, const std::vector<std::string>& parameters,
                              bool once) {
  auto& log = ports_.log;
  PluginOutcome outcome;
  const std::optional<std::string> path = PluginPath(ports_.folder, name);
  // Set from the raw name even when it is refused, so the report names what the layout asked for.
  outcome.path = ports_.folder + name;
  if (!path) {
    outcome.error = kPluginErrorRefusedName;
    outcome.reason = "a plug-in name may not be empty or hold \"/\" or \"..\"";
  } else if (once && std::find(loaded_.begin(), loaded_.end(), *path) != loaded_.end()) {
    outcome.alreadyRunning = true;
    log.Debug("Plug-in already running: " + *path);
    return outcome;
  } else if (!Exists(*path)) {
    outcome.error = kPluginErrorNotFound;
    outcome.reason = "no such file in the plug-in folder";
  } else if (!IsExecutable(*path)) {
    outcome.error = kPluginErrorNotExecutable;
    outcome.reason = "the file may not be run (no execute permission, or not a file)";
  }
  if (outcome.Failed()) {
    ReportFailure(outcome);
    return outcome;
  }
  std::string shown;
  // Joins the parameters with single spaces for the debug line only; the process gets them as
  // separate arguments.
  for (const auto& p : parameters) shown += (shown.empty() ? "" : " ") + p;
  log.Debug("Trying: " + *path);
  log.Debug("Params: " + shown);
  const platform::Processes::ChildId child =
      ports_.processes.Spawn(PluginStartArgv(*path, parameters), ports_.folder, Environment());
  // A child id of 0 is how Spawn reports that the process could not be started.
  if (child == 0) {
    outcome.error = kPluginErrorCannotStart;
    outcome.reason = "the system could not start it";
    ReportFailure(outcome);
    return outcome;
  }
  outcome.started = true;
  // loaded_ drives the stop runs of UnloadPlugins; running_ drives the start check and the 3-s
  // ending.
  loaded_.push_back(*path);
  running_.push_back({*path, child, 0});
  // The task captures `this`, which relies on the object living for the program's whole run.
  if (ports_.after) ports_.after(kPluginStartCheck, [this, child] { CheckStarted(child); });
  return outcome;
}

// The console line is written on every failure. The day log is kept to one copy per exact line
// text until UnloadPlugins clears logged_.
void Plugins::ReportFailure(const PluginOutcome& outcome) {
  auto& log = ports_.log;
  log.Debug("Error loading plugin");
  const std::string line =
      "Plug-in " + outcome.path + " not started: " + outcome.reason + " (" + outcome.ErrorCaption() + ")";
  log.Mem(line);
  if (std::find(logged_.begin(), logged_.end(), line) != logged_.end()) return;
  logged_.push_back(line);
  log.WriteLog(line);
}

void Plugins::CheckStarted(platform::Processes::ChildId child) {
  const auto running =
      std::find_if(running_.begin(), running_.end(), [child](const Child& c) { return c.id == child; });
  // The start check does not report a plug-in that UnloadPlugins has moved to stopping_.
  if (running == running_.end()) return;  // asked to stop meanwhile: its end is no failure
  if (ports_.processes.Running(child)) return;
  const std::optional<int> status = ports_.processes.ExitStatus(child);
  if (!status || *status == 0) return;  // done with its work, or nothing known
  const std::string line = "Plug-in " + running->path + " ended within 1 s of its start with exit status " +
                           std::to_string(*status);
  ports_.log.Mem(line);
  ports_.log.WriteLog(line);
}

// A path that appears twice in loaded_ gets two stop runs. The environment is read once for all of
// them.
void Plugins::UnloadPlugins() {
  auto& log = ports_.log;
  log.Debug("Unload Plugins");
  log.Debug("plugin count: " + std::to_string(loaded_.size()));
  const std::vector<std::string> environment = Environment();
  for (const std::string& path : loaded_) {
    log.Debug("Unloading : " + FileName(path));
    // Stop requests are not checked: a plug-in that does not end is ended after its 3 s.
    ports_.processes.Spawn(PluginStopArgv(path), ports_.folder, environment);
  }
  loaded_.clear();
  logged_.clear();
  // Every process moved below shares this one deadline, taken from the monotonic clock.
  const std::int64_t deadline = ports_.clock.MonotonicMs() + kPluginStopGrace.count();
  for (Child& child : running_) {
    child.deadlineMs = deadline;
    stopping_.push_back(std::move(child));
  }
  const bool anyStopping = !running_.empty();
  running_.clear();
  // A timer is set only when processes were moved; without `after`, only EndStoppedNow ends them.
  if (anyStopping && ports_.after) ports_.after(kPluginStopGrace, [this] { EndOverdue(); });
  log.Debug("Done w/ UnloadPlugins");
}

// Processes that have ended are dropped, those not yet due are kept, and overdue ones are ended
// and dropped.
void Plugins::EndOverdue() {
  const std::int64_t now = ports_.clock.MonotonicMs();
  std::vector<Child> waiting;
  for (Child& child : stopping_) {
    if (!ports_.processes.Running(child.id)) continue;  // it ended as asked
    if (child.deadlineMs > now) {
      waiting.push_back(std::move(child));
      continue;
    }
    ports_.log.Mem("Plug-in " + child.path + " still ran 3 s after its stop request: ended.");
    ports_.processes.End(child.id);
  }
  stopping_ = std::move(waiting);
  // A timer may fire a little early: the ones whose time is not up yet are looked at again then.
  if (stopping_.empty() || !ports_.after) return;
  // Schedules the next look at the earliest remaining deadline, at least 1 ms ahead. With now
  // 10000 and deadlines 10500 and 12000, it runs again after 500 ms.
  std::int64_t first = stopping_.front().deadlineMs;
  for (const Child& child : stopping_) first = std::min(first, child.deadlineMs);
  ports_.after(std::chrono::milliseconds(std::max<std::int64_t>(1, first - now)), [this] { EndOverdue(); });
}

// Ends every stopping process that still runs at once, ignoring deadlines; running_ is left as it
// is.
void Plugins::EndStoppedNow() {
  for (const Child& child : stopping_) {
    if (!ports_.processes.Running(child.id)) continue;
    ports_.log.Mem("Plug-in " + child.path + " still ran at the program's end: ended.");
    ports_.processes.End(child.id);
  }
  stopping_.clear();
}

}  // namespace brivak::core
