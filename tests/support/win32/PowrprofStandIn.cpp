// A stand-in powrprof.dll for the Wine tests of brivak3.exe. Placed beside the program (the program's
// folder comes first in the DLL search order), its SetSuspendState sleeps nothing: it appends the line
// "SetSuspendState hibernate=H force=F wakeupEventsDisabled=W" to powrprof-calls.txt beside itself and
// succeeds.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HMODULE g_self = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) BOOLEAN WINAPI
    SetSuspendState(BOOLEAN hibernate, BOOLEAN force, BOOLEAN wakeupEventsDisabled) {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(g_self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return FALSE;
  std::wstring record(path, length);
  record = record.substr(0, record.find_last_of(L"\\/") + 1) + L"powrprof-calls.txt";
  char line[96];
  const int size =
      std::snprintf(line, sizeof line, "SetSuspendState hibernate=%d force=%d wakeupEventsDisabled=%d\r\n",
                    hibernate ? 1 : 0, force ? 1 : 0, wakeupEventsDisabled ? 1 : 0);
  HANDLE file = ::CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
  ::CloseHandle(file);
  return ok && written == static_cast<DWORD>(size) ? TRUE : FALSE;
}
