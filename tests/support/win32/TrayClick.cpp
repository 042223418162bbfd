// Stands in for the shell's notification area in the Wine tests of brivakmanager.exe and brivak3.exe:
// sends a program's icon the message the shell sends for a mouse action on it ("open": a
// double-click, "menu": the right button released), to the icon window of the class given
// (brivakmanager.exe's when none is). "text" prints the text of the first edit control in the
// window of that class (brivak3.exe's console), in UTF-8.
// Usage: trayclick open|menu [window class]    trayclick text <window class>
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::wstring Wide(const char* text) {
  std::wstring wide;
  for (const char* c = text; *c != '\0'; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return wide;
}

int PrintText(HWND window) {
  const HWND edit = FindWindowExW(window, nullptr, L"Edit", nullptr);
  if (edit == nullptr) return 1;
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(edit, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return 1;
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(edit, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, 5000, &copied)) {
    return 1;
  }
  text.resize(copied);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr,
                      nullptr);
  _setmode(_fileno(stdout), _O_BINARY);  // the text's own CR LF, not doubled
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const std::wstring windowClass = argc == 3 ? Wide(argv[2]) : L"TBrivakManagerTray";
  const HWND window = FindWindowW(windowClass.c_str(), nullptr);
  if (window == nullptr) return 1;
  if (std::strcmp(argv[1], "text") == 0) return PrintText(window);
  const LPARAM action = std::strcmp(argv[1], "open") == 0 ? WM_LBUTTONDBLCLK : WM_RBUTTONUP;
  // The icon's callback message and id, as the programs registered them with Shell_NotifyIcon.
  return PostMessageW(window, WM_APP + 1, 1, action) ? 0 : 1;
}
