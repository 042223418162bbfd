#include "platform/win32/Win32IdleSource.h"

#include <windows.h>

namespace brivak::platform {

std::uint64_t Win32IdleSource::IdleMs() const {
  LASTINPUTINFO info{};
  info.cbSize = sizeof info;
  if (!::GetLastInputInfo(&info)) return 0;
  // Both are 32-bit tick counts: the difference stays right across their wrap after 49.7 days.
  return static_cast<DWORD>(::GetTickCount() - info.dwTime);
}

}  // namespace brivak::platform
