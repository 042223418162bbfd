/*
 * Records across runs whether the machine was locked, as a file holding "locked\n". SetLocked
 * writes it and flushes it to disk, Locked reads it back, and Clear deletes it.
 */
#include "proj/app/LockStateFile.h"

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>

namespace brivak::app {

namespace {
constexpr const char kLockedText[] = "locked\n";

// Not inherited by started programs; bytes as they are (no CR added on Windows); flushed to disk.
#if defined(_WIN32)
constexpr int kOpenFlags = O_BINARY | O_NOINHERIT;
int FlushToDisk(int fd) {
  return ::_commit(fd);
}
#else
constexpr int kOpenFlags = O_CLOEXEC;
int FlushToDisk(int fd) {
  return ::fsync(fd);
}
#endif
}  // namespace

bool LockStateFile::Locked() const {
  std::ifstream in(path_, std::ios::binary);
  std::string line;
  // A missing file, or any other first line, reads as unlocked; getline drops the newline that
  // SetLocked writes.
  return in && std::getline(in, line) && line == "locked";
}

bool LockStateFile::SetLocked() {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, 0600);
  if (fd < 0) return false;
  // sizeof counts the terminating NUL, so 8 - 1 = 7 bytes are written.
  const auto size = sizeof(kLockedText) - 1;
  // A short write or a failed flush reports failure.
  const bool written = ::write(fd, kLockedText, size) == static_cast<ssize_t>(size) && FlushToDisk(fd) == 0;
  ::close(fd);
  return written;
}

// The result of remove is ignored, since an absent file already reads as unlocked.
void LockStateFile::Clear() { std::remove(path_.c_str()); }

}  // namespace brivak::app
