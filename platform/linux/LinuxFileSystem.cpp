/*
 * Implements file access with POSIX calls, retrying calls interrupted by a signal and turning
 * errno into messages of the form "path: what: strerror". ReadFile takes anything, while
 * ReadSmallFile and ReadPrivateFile refuse links and non-regular files and cap the size, the
 * private read also demanding an owner-only mode and the caller's effective user. Writes either
 * replace a file through a temporary and rename, append only to an existing file, or create a file
 * exclusively by hard-linking a filled private file. Lock hands back a FlockHold whose destruction
 * releases the flock.
 */
#include "platform/linux/LinuxFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/SaveLeftovers.h"

namespace brivak::platform {
namespace {

// err is taken as a value because the failure paths close and unlink before formatting, which can
// change errno.
std::string Reason(const std::string& path, const char* what, int err) {
  return path + ": " + what + ": " + std::strerror(err);
}

int OpenRetrying(const std::string& path, int flags, unsigned mode = 0644) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes everything: a short write (a signal, a filling disk) continues with the rest, so only a
// write that fails outright is reported, by its errno.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write that accepts zero bytes with bytes left would loop forever, so it is reported as
    // EIO.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes and closes; the errno of the first failure, or 0.
int WriteAndClose(int fd, std::string_view bytes) {
  const int err = WriteAll(fd, bytes);
  // A failed close is reported only when the write succeeded, so the first error wins; EINTR from
  // close is not counted as a failure.
  if (::close(fd) != 0 && errno != EINTR && err == 0) return errno;
  return err;
}

class FlockHold : public HeldFileLock {
 public:
  explicit FlockHold(int fd) : fd_(fd) {}
  ~FlockHold() override { ::close(fd_); }  // closing releases the flock
  FlockHold(const FlockHold&) = delete;
  FlockHold& operator=(const FlockHold&) = delete;

 private:
  int fd_;
};

}  // namespace

// Reads the whole file with no size limit; nullopt when it cannot be opened or a read fails, while
// an empty file gives an empty string.
std::optional<std::string> LinuxFileSystem::ReadFile(const std::string& path) const {
  const int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

// Rejects before reading when fstat shows a non-regular file or a size over maxBytes, then stops
// one buffer past the cap so a file that grew meanwhile is still caught: with maxBytes 100 and a
// file grown to 5000 bytes, the first 4096-byte read exceeds the cap and yields kTooLong.
PrivateReadResult LinuxFileSystem::ReadSmallFile(const std::string& path, std::size_t maxBytes) const {
  // O_NONBLOCK: opening a FIFO does not wait for a writer; O_NOFOLLOW: a link is refused.
  const int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // ELOOP, as O_NOFOLLOW reports a symbolic link in the final component, is classed as not a
    // file rather than as an open failure.
    if (errno == ELOOP) return {PrivateReadOutcome::kNotAFile, {}, {}};
    return {PrivateReadOutcome::kCannotOpen, {}, std::strerror(errno)};
  }
  struct stat st {};
  PrivateReadResult result;
  if (::fstat(fd, &st) != 0) {
    result = {PrivateReadOutcome::kCannotRead, {}, std::strerror(errno)};
  } else if (!S_ISREG(st.st_mode)) {
    result.outcome = PrivateReadOutcome::kNotAFile;
  } else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    result.outcome = PrivateReadOutcome::kTooLong;
  } else {
    std::string text;
    char buffer[4096];
    int readError = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) readError = errno;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > maxBytes) break;  // it grew while read
    }
    if (readError != 0) {
      result = {PrivateReadOutcome::kCannotRead, {}, std::strerror(readError)};
    } else if (text.size() > maxBytes) {
      result.outcome = PrivateReadOutcome::kTooLong;
    } else {
      result = {PrivateReadOutcome::kRead, std::move(text), {}};
    }
  }
  ::close(fd);
  return result;
}

// The checks run in the order type, permissions, owner, so a file with mode 0640 owned by someone
// else reports kOthersMayRead, because 0640 & 077 is 040. The detail "chmod 600" is the remedy for
// the caller to show.
PrivateReadResult LinuxFileSystem::ReadPrivateFile(const std::string& path, std::size_t maxBytes) const {
  const int fd = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {PrivateReadOutcome::kCannotOpen, {}, std::strerror(errno)};
  struct stat st {};
  PrivateReadResult result;
  if (::fstat(fd, &st) != 0) {
    result = {PrivateReadOutcome::kCannotRead, {}, std::strerror(errno)};
  } else if (!S_ISREG(st.st_mode)) {
    result.outcome = PrivateReadOutcome::kNotAFile;
  } else if ((st.st_mode & 077) != 0) {
    result = {PrivateReadOutcome::kOthersMayRead, {}, "chmod 600"};
  } else if (st.st_uid != ::geteuid()) {
    result.outcome = PrivateReadOutcome::kNotOwner;
  } else {
    std::string text;
    char buffer[1024];
    int readError = 0;  // a failed read is never taken for the end of the file
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) readError = errno;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.size() > maxBytes) break;
    }
    if (readError != 0) {
      result = {PrivateReadOutcome::kCannotRead, {}, std::strerror(readError)};
    } else if (text.size() > maxBytes) {
      result.outcome = PrivateReadOutcome::kTooLong;
    } else {
      result = {PrivateReadOutcome::kRead, std::move(text), {}};
    }
  }
  ::close(fd);
  return result;
}

bool LinuxFileSystem::IsFile(const std::string& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool LinuxFileSystem::IsFolder(const std::string& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns bare names sorted by byte order; a folder that cannot be opened gives an empty list,
// just like an empty folder.
std::vector<std::string> LinuxFileSystem::ListFolder(const std::string& folder) const {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The temporary is written, given its mode, flushed to disk and closed before rename swaps it in,
// so readers of path see either the old or the complete new content. Every failure before the
// rename removes the temporary.
FileResult LinuxFileSystem::ReplaceFile(const std::string& path, std::string_view data, unsigned newFileMode) {
  unsigned mode = newFileMode;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;  // an existing file keeps its mode

  // A name of its own shape, so that a leftover of a crash is known for what it is at the next start.
  std::string tempPath = SaveTemporaryTemplate(path);
  const int fd = ::mkostemp(tempPath.data(), O_CLOEXEC);
  if (fd < 0) return FileResult::Failed(Reason(path, "cannot create a temporary file", errno));

  // closeFd is false once close has been attempted, so the descriptor is never closed twice.
  const auto fail = [&](const char* what, int err, bool closeFd) {
    if (closeFd) ::close(fd);
    ::unlink(tempPath.c_str());
    return FileResult::Failed(Reason(path, what, err));
  };
  if (const int err = WriteAll(fd, data); err != 0) return fail("cannot write", err, true);
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail("cannot set the mode", errno, true);
  if (::fsync(fd) != 0) return fail("cannot flush", errno, true);
  if (::close(fd) != 0) return fail("cannot close", errno, false);
  if (::rename(tempPath.c_str(), path.c_str()) != 0) return fail("cannot replace", errno, false);

  // Make the rename itself durable; a failure here does not undo the completed replacement.
  const int dirFd = ::open(FolderOf(path).empty() ? "." : FolderOf(path).c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return FileResult::Ok();
}

// Without O_CREAT a missing file is reported as kNoFile rather than created, and O_APPEND puts
// each write at the file's current end.
AppendResult LinuxFileSystem::AppendToExisting(const std::string& path, std::string_view bytes) {
  const int fd = OpenRetrying(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {AppendOutcome::kNoFile, {}};
    return {AppendOutcome::kFailed, Reason(path, "cannot open", errno)};
  }
  if (const int err = WriteAndClose(fd, bytes); err != 0) {
    return {AppendOutcome::kFailed, Reason(path, "cannot write", err)};
  }
  return {AppendOutcome::kWritten, {}};
}

CreateResult LinuxFileSystem::CreateExclusive(const std::string& path, std::string_view bytes,
                                              unsigned mode) {
  // O_CREAT|O_EXCL on the name itself; used when no private file can be made or linked.
  const auto createDirect = [&]() -> CreateResult {
    const int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) return {CreateOutcome::kExisted, {}};
      return {CreateOutcome::kFailed, Reason(path, "cannot create", errno)};
    }
    ::fchmod(fd, static_cast<mode_t>(mode & 07777));  // exactly `mode`, whatever the umask
    if (const int err = WriteAndClose(fd, bytes); err != 0) {
      return {CreateOutcome::kFailed, Reason(path, "cannot write", err)};
    }
    return {CreateOutcome::kCreated, {}};
  };
  // The content goes into a private file first and is published under the name with link(), which
  // fails when the name exists: no other writer ever sees the file without its content.
  static std::atomic<unsigned> counter{0};
  // The pid and a process-wide counter keep private names apart across processes and threads, for
  // example "log.1234.0.tmp" then "log.1234.1.tmp".
  const std::string temp =
      path + "." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + ".tmp";
  // Created readable and writable by the owner at most, so nobody else can open it before it is
  // published; the fchmod below then sets the requested mode.
  const int fd = OpenRetrying(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0600);
  if (fd < 0) return createDirect();  // reports a missing or closed folder by the file's name
  ::fchmod(fd, static_cast<mode_t>(mode & 07777));
  if (const int err = WriteAndClose(fd, bytes); err != 0) {
    ::unlink(temp.c_str());
    return {CreateOutcome::kFailed, Reason(path, "cannot write", err)};
  }
  // errno is saved before unlink can overwrite it; the private name is removed either way, leaving
  // the content reachable only under path.
  const int linked = ::link(temp.c_str(), path.c_str());
  const int linkErr = errno;
  ::unlink(temp.c_str());
  if (linked == 0) return {CreateOutcome::kCreated, {}};
  if (linkErr == EEXIST) return {CreateOutcome::kExisted, {}};
  return createDirect();  // a file system without hard links
}

// Creates every prefix that ends before a slash, then the whole path, accepting EEXIST at each
// level. The search starts at index 1 so a leading slash yields no empty prefix: "/a/b" tries "/a"
// then "/a/b".
FileResult LinuxFileSystem::CreateFolders(const std::string& folder, unsigned mode) {
  if (folder.empty()) return FileResult::Ok();
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      return FileResult::Failed(Reason(part, "cannot create the folder", errno));
    }
    if (slash == std::string::npos) break;
  }
  // mkdir also answers EEXIST when a file holds the name, so the last part is checked to be a
  // folder.
  if (!IsFolder(folder)) return FileResult::Failed(folder + ": cannot create the folder: not a folder");
  return FileResult::Ok();
}

FileResult LinuxFileSystem::RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return FileResult::Failed(Reason(path, "cannot remove", errno));
  }
  return FileResult::Ok();
}

FileResult LinuxFileSystem::SetMode(const std::string& path, unsigned mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    return FileResult::Failed(Reason(path, "cannot set the mode", errno));
  }
  return FileResult::Ok();
}

std::optional<unsigned> LinuxFileSystem::Mode(const std::string& path) const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 07777);
}

// Creates the lock file if needed and blocks until the flock is granted, retrying interrupted
// waits. The lock lasts as long as the returned object.
std::unique_ptr<HeldFileLock> LinuxFileSystem::Lock(const std::string& lockPath, bool exclusive, unsigned mode,
                                                    std::string& error) {
  const int fd = OpenRetrying(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) {
    error = Reason(lockPath, "cannot open the lock", errno);
    return nullptr;
  }
  while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno == EINTR) continue;
    error = Reason(lockPath, "cannot lock", errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FlockHold>(fd);
}

}  // namespace brivak::platform
