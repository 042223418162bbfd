/*
 * Walks a Toolhelp process snapshot from Process32FirstW through Process32NextW, turning each
 * entry into a ProcessEntry of its id and narrowed executable name; a refused snapshot yields an
 * empty list.
 */
#include "platform/win32/Win32ProcessList.h"

#include <windows.h>
#include <tlhelp32.h>

#include "platform/win32/WinText.h"

namespace brivak::platform {

std::vector<ProcessEntry> Win32ProcessList::Snapshot() const {
  std::vector<ProcessEntry> processes;
  win32::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.Valid()) return processes;
  PROCESSENTRY32W entry{};
  // dwSize must be set before the first call, or Process32FirstW fails and the list stays empty.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    processes.push_back({static_cast<int>(entry.th32ProcessID), win32::Narrow(entry.szExeFile)});
  }
  return processes;
}

}  // namespace brivak::platform
