// A preview window for the Wine tests of "brivak3.exe /p <window>", as the Control Panel's display
// settings hold one: a white 200x120 popup at (100, 100) of the screen. Writes its handle in decimal
// to the file its first argument names, then runs until it is killed.
#include <windows.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &::DefWindowProcW;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = L"BrivakTestPreviewHost";
  if (::RegisterClassW(&windowClass) == 0) return 1;
  HWND window =
      ::CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"Preview host", WS_POPUP | WS_VISIBLE, 100,
                        100, 200, 120, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 1;
  ::UpdateWindow(window);
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) return 1;
  std::fprintf(file, "%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  if (std::fclose(file) != 0) return 1;
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
