/*
 * Builds the mkstemp template for an atomic save of a file, recognises names of that shape, and
 * sweeps the file's folder to remove them. The sweep collects the removed paths and failure
 * reasons for ReportSaveLeftovers to log.
 */
#include "common/SaveLeftovers.h"

#include <memory>

namespace brivak {
namespace {

constexpr std::string_view kInfix = ".saving-";
constexpr std::size_t kRandomLength = 6;  // mkstemp's "XXXXXX"

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string SaveTemporaryTemplate(const std::string& path) {
  return path + std::string(kInfix) + std::string(kRandomLength, 'X');
}

bool IsSaveTemporaryOf(std::string_view fileName, std::string_view entry) {
  // The length is fixed: for "settings.ini" (12 characters) only a 26-character entry, 12 + 8 + 6,
  // can match.
  if (fileName.empty() || entry.size() != fileName.size() + kInfix.size() + kRandomLength) return false;
  if (!entry.starts_with(fileName) || entry.substr(fileName.size(), kInfix.size()) != kInfix) return false;
  // The last six must be ASCII letters or digits, the characters mkstemp fills in.
  for (const char c : entry.substr(fileName.size() + kInfix.size())) {
    if (!IsLetterOrDigit(c)) return false;
  }
  return true;
}

LeftoverSweep RemoveSaveLeftovers(platform::FileSystem& files, const std::string& path,
                                  const std::string& lockPath, unsigned lockMode) {
  LeftoverSweep sweep;
  const std::string folder = platform::FolderOf(path);
  const std::string name = NameOf(path);
  if (folder.empty() || name.empty() || !files.IsFolder(folder)) return sweep;
  std::unique_ptr<platform::HeldFileLock> lock;
  if (!lockPath.empty()) {
    std::string error;
    // The lock is held until the function returns, covering the whole sweep; if it cannot be
    // taken, only the reason is reported.
    lock = files.Lock(lockPath, true, lockMode, error);
    if (!lock) {
      sweep.errors.push_back(error);
      return sweep;
    }
  }
  // For the root folder this avoids a doubled slash.
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  for (const std::string& entry : files.ListFolder(folder)) {
    // Entries of the right name that are not regular files, such as folders, are skipped.
    if (!IsSaveTemporaryOf(name, entry) || !files.IsFile(prefix + entry)) continue;
    const platform::FileResult removed = files.RemoveFile(prefix + entry);
    if (removed) {
      sweep.removed.push_back(prefix + entry);
    } else {
      // A failed removal is recorded and the sweep goes on with the next entry.
      sweep.errors.push_back(removed.error);
    }
  }
  return sweep;
}

void ReportSaveLeftovers(const LeftoverSweep& sweep, LogSink& log) {
  for (const std::string& path : sweep.removed)
    log.Mem("Removed the temporary file of an interrupted save: " + path);
  for (const std::string& error : sweep.errors) log.Mem("EX: " + error);
}

}  // namespace brivak
