#include "platform/win32/Win32MonitorPower.h"

#include <windows.h>

namespace brivak::platform {

// Posted, not sent: a window that does not answer must not hold the caller.
bool Win32MonitorPower::Off() {
  return ::PostMessageW(HWND_BROADCAST, WM_SYSCOMMAND, SC_MONITORPOWER, 2) != FALSE;
}

}  // namespace brivak::platform
