// The real file system for tests that work in a scratch folder (TempDir). LinuxFileSystem keeps no
// state, so one object serves every test.
#pragma once

#if defined(_WIN32)
#include "platform/win32/Win32FileSystem.h"
#else
#include "platform/linux/LinuxFileSystem.h"
#endif

namespace brivak::test {

#if defined(_WIN32)
inline platform::Win32FileSystem& Disk() {
  static platform::Win32FileSystem disk;
  return disk;
}
#else
inline platform::LinuxFileSystem& Disk() {
  static platform::LinuxFileSystem disk;
  return disk;
}
#endif

}  // namespace brivak::test
