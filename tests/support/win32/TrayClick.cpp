// Stands in for the shell's notification area in the Wine tests of brivakmanager.exe: sends the
// program's icon the message the shell sends for a mouse action on it ("open": a double-click,
// "menu": the right button released). Usage: trayclick open|menu
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const HWND window = FindWindowW(L"TBrivakManagerTray", nullptr);
  if (window == nullptr) return 1;
  const LPARAM action = std::strcmp(argv[1], "open") == 0 ? WM_LBUTTONDBLCLK : WM_RBUTTONUP;
  // The icon's callback message and id, as the program registered them with Shell_NotifyIcon.
  return PostMessageW(window, WM_APP + 1, 1, action) ? 0 : 1;
}
