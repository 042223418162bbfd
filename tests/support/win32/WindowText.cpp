// Reads another program's window for the Wine tests of brivak3.exe (tests/integration/
// test_win_notes.py): prints, for the visible top-level window titled <title>, one line per child
// control: its class, "e" or "-" (enabled), and its text with line breaks written as "\n"; a list
// box's line holds its entries separated by "|" and "*" before the selected one. UTF-8 on stdout.
// Usage: windowtext <title>; exit 1 when no such window shows.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

std::wstring Text(HWND control) {
  wchar_t buffer[8192] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000,
                      &copied);
  return std::wstring(buffer, copied);
}

std::wstring ListEntries(HWND list) {
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  std::wstring out;
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t entry[512] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) >= 512) continue;
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
    if (i > 0) out += L"|";
    if (i == selected) out += L"*";
    out += entry;
  }
  return out;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  const std::wstring windowClass = name;
  std::wstring text = _wcsicmp(name, L"ListBox") == 0 ? ListEntries(child) : Text(child);
  std::string line = Utf8(windowClass) + "\t" + (IsWindowEnabled(child) ? "e" : "-") + "\t";
  for (char c : Utf8(text)) {
    if (c == '\r') continue;
    if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  std::printf("%s\n", line.c_str());
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HWND window = FindWindowW(nullptr, argv[1]);
  if (window == nullptr || !IsWindowVisible(window)) return 1;
  EnumChildWindows(window, &PrintChild, 0);
  std::fflush(stdout);
  return 0;
}
