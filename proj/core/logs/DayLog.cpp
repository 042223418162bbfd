/*
 * Appends time-stamped lines to one log file per day and narrows the permissions of the data
 * folder, the logs and the debug files. WriteLog and WL both stamp their text and pass it to
 * Write. Write appends first and creates the day file with its header only when that file is
 * missing. Write holds the mutex across the append and any creation.
 */
#include "proj/core/logs/DayLog.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "common/Stools.h"
#include "proj/core/logs/LogFormat.h"

namespace brivak::core {
DayLog::DayLog(const platform::Clock& clock, platform::FileSystem& files, std::string logsFolder)
    : clock_(clock), files_(files), logsFolder_(WithTrailingSlash(std::move(logsFolder))) {}

void DayLog::WriteLog(std::string_view text) {
  const platform::LocalTime now = clock_.Local();
  Write(StampedLine(now, text), Gate::kDoLog, now);
}

void DayLog::WL(std::string_view text) noexcept {
  try {
    const platform::LocalTime now = clock_.Local();
    // An empty text gives a bare line end with no time stamp.
    Write(text.empty() ? std::string() : StampedLine(now, text), Gate::kAlways, now);
  } catch (...) {
    // The start-up writer runs before anything could report an error.
  }
}

void DayLog::Write(std::string_view line, Gate gate, const platform::LocalTime& now) {
  std::string bytes(line);
  bytes += kLogLineEnd;
  const std::string path = logsFolder_ + DayFileName(now);

  std::lock_guard lock(mutex_);
  // This is recorded before the append, so CurrentFile names the day's file even when the line is
  // dropped or the write fails.
  currentFile_ = path;
  using platform::AppendOutcome;
  platform::AppendResult appended = files_.AppendToExisting(path, bytes);
  if (appended.outcome == AppendOutcome::kNoFile) {
    // Only a missing file is gated: once today's file exists, WriteLog lines are appended whatever
    // DoLog says.
    if (gate == Gate::kDoLog && !doLog_.load()) return;  // dropped: DoLog is off and no file yet
    NewLogFile(path);
    // The result of NewLogFile is not needed here: whether it created the file or found one
    // already there, the second append decides.
    appended = files_.AppendToExisting(path, bytes);
    if (appended.outcome == AppendOutcome::kNoFile) {
      throw std::runtime_error("Could not write to log file " + path + ": it vanished after creation");
    }
  }
  if (appended.outcome == AppendOutcome::kFailed) {
    throw std::runtime_error("Could not write to log file " + appended.error);
  }
}

bool DayLog::NewLogFile(const std::string& path) {
  const std::string folder = platform::FolderOf(path);
  if (!folder.empty()) {
    const platform::FileResult created = files_.CreateFolders(folder, kFolderMode);
    if (!created) throw std::runtime_error("Could not create log folder " + created.error);
  }
  std::string header = DayFileHeader(clock_.Local());
  header += kLogLineEnd;
  header += kLogLineEnd;
  header += kLogLineEnd;
  const platform::CreateResult result = files_.CreateExclusive(path, header, kFileMode);
  if (result.outcome == platform::CreateOutcome::kFailed) {
    throw std::runtime_error("Could not create log file " + result.error);
  }
  // False means the exclusive create found the file already present, which is not treated as an
  // error.
  return result.outcome == platform::CreateOutcome::kCreated;
}

TightenResult TightenDataFolder(platform::FileSystem& files, const std::string& appData) {
  TightenResult result;
  const std::string data = WithTrailingSlash(appData);
  const std::string logs = data + "Logs";
  // A failure to make the logs folder is recorded, and the narrowing still runs.
  if (const platform::FileResult made = files.CreateFolders(logs, DayLog::kFolderMode); !made) {
    result.errors.push_back(made.error);
  }
  const auto narrow = [&](const std::string& path, unsigned mode) {
    const std::optional<unsigned> current = files.Mode(path);
    // Paths whose mode cannot be read are skipped. Only the permission bits are compared, so a
    // mode of 0100600 counts as already narrow against a wanted 0600.
    if (!current || (*current & 07777) == mode) return;
    if (const platform::FileResult set = files.SetMode(path, mode); !set) {
      result.errors.push_back(set.error);
      return;
    }
    result.changed.push_back(path);
  };
  // The data folder is named without its trailing slash.
  for (const std::string& folder : {data.substr(0, data.size() - 1), logs}) {
    if (files.IsFolder(folder)) narrow(folder, DayLog::kFolderMode);
  }
  for (const std::string& name : files.ListFolder(logs)) {
    const std::string path = logs + "/" + name;
    if (files.IsFile(path)) narrow(path, DayLog::kFileMode);
  }
  for (const char* name : {"brivak3_debug.txt", "brivak3_debug_trace.txt", "brivak3_debug_dump.txt"}) {
    const std::string path = data + name;
    if (files.IsFile(path)) narrow(path, DayLog::kFileMode);
  }
  return result;
}

std::string DayLog::CurrentFile() const {
  std::lock_guard lock(mutex_);
  return currentFile_;
}

std::string DayLog::TodayFile() const {
  return logsFolder_ + DayFileName(clock_.Local());
}

}  // namespace brivak::core
