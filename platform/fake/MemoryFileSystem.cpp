/*
 * Keeps every file and folder in one map from full path to node (folder flag, content, mode bits),
 * guarded by mutex_, with the root "/" made by the constructor. Each operation takes mutex_,
 * checks existence and folder rules, then consults the injected faults in a fixed order: read-only
 * folders, then write faults (short write before full disk), then, for replacements only, failed
 * renames, counting each that strikes in faultsStruck_. spaceLeft_ is debited by writes and
 * credited back by failed replacements or creations, removals and overwritten files. Locks are
 * per-path shared mutexes from locks_, waited on outside mutex_.
 */
#include "platform/fake/MemoryFileSystem.h"

#include <algorithm>

namespace brivak::platform {
namespace {

// Joins as "path: what: why", e.g. ("/a/b", "cannot write", "No space left on device") gives
// "/a/b: cannot write: No space left on device".
std::string Reason(const std::string& path, const char* what, const char* why) {
  return path + ": " + what + ": " + why;
}

// True when `path` is `folder` or lies below it.
bool Within(const std::string& path, const std::string& folder) {
  // The root covers every path; otherwise the character after the prefix must be '/', so "/data"
  // covers "/data/x" but not "/database".
  if (folder == "/") return true;
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// Blocks in the constructor until it gets an exclusive or shared hold and releases the same kind
// in the destructor; the shared_ptr keeps the mutex alive while held.
class SharedHold : public HeldFileLock {
 public:
  SharedHold(std::shared_ptr<std::shared_mutex> mutex, bool exclusive)
      : mutex_(std::move(mutex)), exclusive_(exclusive) {
    if (exclusive_) {
      mutex_->lock();
    } else {
      mutex_->lock_shared();
    }
  }
  ~SharedHold() override {
    if (exclusive_) {
      mutex_->unlock();
    } else {
      mutex_->unlock_shared();
    }
  }
  // A copy would release the same hold twice.
  SharedHold(const SharedHold&) = delete;
  SharedHold& operator=(const SharedHold&) = delete;

 private:
  std::shared_ptr<std::shared_mutex> mutex_;
  bool exclusive_;
};

}  // namespace

// The root exists from the start with mode 0755, so files and folders directly under "/" can be
// made.
MemoryFileSystem::MemoryFileSystem() { nodes_["/"] = Node{true, {}, 0755}; }

bool MemoryFileSystem::FolderExists(const std::string& folder) const {
  // An empty folder name is treated as the root.
  const auto it = nodes_.find(folder.empty() ? "/" : folder);
  return it != nodes_.end() && it->second.folder;
}

std::optional<std::string> MemoryFileSystem::ReadOnlyFault(const std::string& path) const {
  for (const std::string& folder : readOnly_) {
    if (Within(path, folder)) return "Read-only file system";
  }
  return std::nullopt;
}

// The path is unused. A short write wins over the space limit, and only a write longer than
// shortKeep_ is cut or uses up a count. Example: ShortWrites(4, 1) and a 10-byte write store 4
// bytes and fail; with spaceLeft_ 6 and no short write, a 10-byte write stores 6 and leaves 0; a
// 6-byte write passes and leaves 0.
std::optional<std::string> MemoryFileSystem::WriteFault(const std::string&, std::size_t size, std::size_t& stored) {
  stored = size;
  if (shortWrites_ > 0 && size > shortKeep_) {
    --shortWrites_;
    stored = shortKeep_;
    // min keeps the unsigned space from wrapping below zero.
    if (spaceLeft_) *spaceLeft_ -= std::min(stored, *spaceLeft_);
    return "Input/output error";
  }
  if (spaceLeft_) {
    if (size > *spaceLeft_) {
      stored = *spaceLeft_;
      *spaceLeft_ = 0;
      return "No space left on device";
    }
    *spaceLeft_ -= size;
  }
  return std::nullopt;
}

// A folder reads as absent, like a missing path.
std::optional<std::string> MemoryFileSystem::ReadFile(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = nodes_.find(path);
  if (it == nodes_.end() || it->second.folder) return std::nullopt;
  return it->second.data;
}

// Every file belongs to this user; only the permission bits decide, as on Linux.
PrivateReadResult MemoryFileSystem::ReadPrivateFile(const std::string& path, std::size_t maxBytes) const {
  std::lock_guard lock(mutex_);
  const auto it = nodes_.find(path);
  if (it == nodes_.end()) return {PrivateReadOutcome::kCannotOpen, {}, "No such file or directory"};
  if (it->second.folder) return {PrivateReadOutcome::kNotAFile, {}, {}};
  // Any group or other bit refuses: mode 0640 gives kOthersMayRead with the hint "chmod 600",
  // while 0600 or 0700 pass. This check comes before the size check.
  if ((it->second.mode & 077) != 0) return {PrivateReadOutcome::kOthersMayRead, {}, "chmod 600"};
  // Content exactly maxBytes long is still read.
  if (it->second.data.size() > maxBytes) return {PrivateReadOutcome::kTooLong, {}, {}};
  return {PrivateReadOutcome::kRead, it->second.data, {}};
}

// Same order as ReadPrivateFile but without the permission check.
PrivateReadResult MemoryFileSystem::ReadSmallFile(const std::string& path, std::size_t maxBytes) const {
  std::lock_guard lock(mutex_);
  const auto it = nodes_.find(path);
  if (it == nodes_.end()) return {PrivateReadOutcome::kCannotOpen, {}, "No such file or directory"};
  if (it->second.folder) return {PrivateReadOutcome::kNotAFile, {}, {}};
  if (it->second.data.size() > maxBytes) return {PrivateReadOutcome::kTooLong, {}, {}};
  return {PrivateReadOutcome::kRead, it->second.data, {}};
}

bool MemoryFileSystem::IsFile(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = nodes_.find(path);
  return it != nodes_.end() && !it->second.folder;
}

bool MemoryFileSystem::IsFolder(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return FolderExists(path);
}

std::vector<std::string> MemoryFileSystem::ListFolder(const std::string& folder) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [path, node] : nodes_) {
    // Keeps only direct children whose parent, as FolderOf gives it, equals `folder`, and returns
    // the name after the last slash; the root is skipped since it has no parent.
    if (path != "/" && FolderOf(path) == folder) names.push_back(path.substr(path.rfind('/') + 1));
  }
  return names;  // the map keeps them sorted
}

// Mirrors a temporary-file replacement: parent check, read-only, writing the temporary file, the
// rename, then the swap. Every failure before the swap leaves the old node untouched. Example of
// space: spaceLeft_ 100, old file 30 bytes, new data 50 bytes: WriteFault leaves 50, then the old
// file's 30 come back, giving 80.
FileResult MemoryFileSystem::ReplaceFile(const std::string& path, std::string_view data, unsigned newFileMode) {
  std::lock_guard lock(mutex_);
  if (!FolderExists(FolderOf(path))) {
    return FileResult::Failed(Reason(path, "cannot create a temporary file", "No such file or directory"));
  }
  if (const auto fault = ReadOnlyFault(path)) {
    ++faultsStruck_;
    return FileResult::Failed(Reason(path, "cannot create a temporary file", fault->c_str()));
  }
  std::size_t stored = 0;
  if (const auto fault = WriteFault(path, data.size(), stored)) {
    ++faultsStruck_;  // the partial temporary file is removed; the old file was never touched
    // Returns the bytes WriteFault took: for a full disk, stored equals what was left, so
    // spaceLeft_ goes back to its earlier value.
    if (spaceLeft_) *spaceLeft_ += stored;
    return FileResult::Failed(Reason(path, "cannot write", fault->c_str()));
  }
  // Checked only after the write succeeded, so a call that fails with a short write or full disk
  // does not use up a rename failure.
  if (failRenames_ > 0) {
    --failRenames_;
    ++faultsStruck_;
    if (spaceLeft_) *spaceLeft_ += data.size();  // the temporary file is removed again
    return FileResult::Failed(Reason(path, "cannot replace", "Input/output error"));
  }
  const auto it = nodes_.find(path);
  if (it != nodes_.end() && it->second.folder) {
    return FileResult::Failed(Reason(path, "cannot replace", "Is a directory"));
  }
  // An existing file keeps its own mode; newFileMode applies only to a new one.
  const unsigned mode = it != nodes_.end() ? it->second.mode : newFileMode;
  if (spaceLeft_ && it != nodes_.end()) *spaceLeft_ += it->second.data.size();  // the old file's space
  nodes_[path] = Node{false, std::string(data), mode};
  return FileResult::Ok();
}

// A missing file gives kNoFile without counting a fault. Unlike a replacement, the bytes a failing
// write let through stay: a 10-byte append under ShortWrites(4) adds 4 bytes and returns kFailed.
AppendResult MemoryFileSystem::AppendToExisting(const std::string& path, std::string_view bytes) {
  std::lock_guard lock(mutex_);
  const auto it = nodes_.find(path);
  if (it == nodes_.end()) return {AppendOutcome::kNoFile, {}};
  if (it->second.folder) return {AppendOutcome::kFailed, Reason(path, "cannot open", "Is a directory")};
  if (const auto fault = ReadOnlyFault(path)) {
    ++faultsStruck_;
    return {AppendOutcome::kFailed, Reason(path, "cannot open", fault->c_str())};
  }
  std::size_t stored = 0;
  const auto fault = WriteFault(path, bytes.size(), stored);
  it->second.data.append(bytes.substr(0, stored));
  if (fault) {
    ++faultsStruck_;
    return {AppendOutcome::kFailed, Reason(path, "cannot write", fault->c_str())};
  }
  return {AppendOutcome::kWritten, {}};
}

// An existing name, file or folder, returns kExisted before any fault check, so nothing is counted
// or debited. On a failed write the debited space is returned and no node is added.
CreateResult MemoryFileSystem::CreateExclusive(const std::string& path, std::string_view bytes,
                                               unsigned mode) {
  std::lock_guard lock(mutex_);
  if (nodes_.count(path) != 0) return {CreateOutcome::kExisted, {}};
  if (!FolderExists(FolderOf(path))) {
    return {CreateOutcome::kFailed, Reason(path, "cannot create", "No such file or directory")};
  }
  if (const auto fault = ReadOnlyFault(path)) {
    ++faultsStruck_;
    return {CreateOutcome::kFailed, Reason(path, "cannot create", fault->c_str())};
  }
  std::size_t stored = 0;
  if (const auto fault = WriteFault(path, bytes.size(), stored)) {
    ++faultsStruck_;  // the private file is removed; the name never appeared
    if (spaceLeft_) *spaceLeft_ += stored;
    return {CreateOutcome::kFailed, Reason(path, "cannot write", fault->c_str())};
  }
  nodes_[path] = Node{false, std::string(bytes), mode & 07777};
  return {CreateOutcome::kCreated, {}};
}

// Walks each prefix: for "/a/b/c" the parts are "/a", "/a/b", then, with slash at npos, "/a/b/c".
// Existing folders are passed over; a file on the way fails with "Not a directory". Folders made
// before a failure stay, and the read-only check applies only to parts still missing.
FileResult MemoryFileSystem::CreateFolders(const std::string& folder, unsigned mode) {
  std::lock_guard lock(mutex_);
  if (folder.empty() || folder == "/") return FileResult::Ok();
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    const auto it = nodes_.find(part);
    if (it == nodes_.end()) {
      if (const auto fault = ReadOnlyFault(part)) {
        ++faultsStruck_;
        return FileResult::Failed(Reason(part, "cannot create the folder", fault->c_str()));
      }
      nodes_[part] = Node{true, {}, mode};
    } else if (!it->second.folder) {
      return FileResult::Failed(Reason(part, "cannot create the folder", "Not a directory"));
    }
    // Tested after handling the part, so the full path itself is also created.
    if (slash == std::string::npos) break;
  }
  return FileResult::Ok();
}

FileResult MemoryFileSystem::RemoveFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto it = nodes_.find(path);
  // A missing file counts as removed.
  if (it == nodes_.end()) return FileResult::Ok();
  if (it->second.folder) return FileResult::Failed(Reason(path, "cannot remove", "Is a directory"));
  if (const auto fault = ReadOnlyFault(path)) {
    ++faultsStruck_;
    return FileResult::Failed(Reason(path, "cannot remove", fault->c_str()));
  }
  if (spaceLeft_) *spaceLeft_ += it->second.data.size();
  nodes_.erase(it);
  return FileResult::Ok();
}

FileResult MemoryFileSystem::SetMode(const std::string& path, unsigned mode) {
  std::lock_guard lock(mutex_);
  const auto it = nodes_.find(path);
  if (it == nodes_.end()) return FileResult::Failed(Reason(path, "cannot set the mode", "No such file or directory"));
  if (const auto fault = ReadOnlyFault(path)) {
    ++faultsStruck_;
    return FileResult::Failed(Reason(path, "cannot set the mode", fault->c_str()));
  }
  it->second.mode = mode & 07777;
  return FileResult::Ok();
}

std::optional<unsigned> MemoryFileSystem::Mode(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = nodes_.find(path);
  if (it == nodes_.end()) return std::nullopt;
  return it->second.mode;
}

// The mode is ignored and no lock file appears in nodes_; only the lock's folder must exist. The
// mutex for a path is made on first use and kept in locks_, so every Lock on that path shares it.
std::unique_ptr<HeldFileLock> MemoryFileSystem::Lock(const std::string& lockPath, bool exclusive, unsigned,
                                                     std::string& error) {
  std::shared_ptr<std::shared_mutex> mutex;
  {
    std::lock_guard lock(mutex_);
    if (!FolderExists(FolderOf(lockPath))) {
      error = Reason(lockPath, "cannot open the lock", "No such file or directory");
      return nullptr;
    }
    auto& slot = locks_[lockPath];
    if (!slot) slot = std::make_shared<std::shared_mutex>();
    mutex = slot;
  }
  // Waiting while holding mutex_ would stop every other operation, including the one the current
  // holder needs before releasing.
  return std::make_unique<SharedHold>(std::move(mutex), exclusive);  // waits outside mutex_
}

void MemoryFileSystem::Put(const std::string& path, std::string_view data, unsigned mode) {
  // Called before taking mutex_ because CreateFolders takes it too and std::mutex is not
  // recursive.
  CreateFolders(FolderOf(path));
  std::lock_guard lock(mutex_);
  nodes_[path] = Node{false, std::string(data), mode};
}

// Replaces any earlier limit rather than adding to it.
void MemoryFileSystem::SetSpaceLeft(std::optional<std::size_t> bytes) {
  std::lock_guard lock(mutex_);
  spaceLeft_ = bytes;
}

void MemoryFileSystem::SetReadOnly(const std::string& folder, bool readOnly) {
  std::lock_guard lock(mutex_);
  if (readOnly) {
    readOnly_.insert(folder);
  } else {
    readOnly_.erase(folder);
  }
}

// Sets the count rather than adding; zero or a negative count disables it.
void MemoryFileSystem::FailRenames(int count) {
  std::lock_guard lock(mutex_);
  failRenames_ = count;
}

// Replaces both earlier values; a count of zero or less disables short writes.
void MemoryFileSystem::ShortWrites(std::size_t keep, int count) {
  std::lock_guard lock(mutex_);
  shortKeep_ = keep;
  shortWrites_ = count;
}

int MemoryFileSystem::FaultsStruck() const {
  std::lock_guard lock(mutex_);
  return faultsStruck_;
}

}  // namespace brivak::platform
