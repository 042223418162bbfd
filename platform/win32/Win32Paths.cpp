/*
 * Gives the user's known folders and the executable's location with "/" separators. Known folders
 * come from SHGetKnownFolderPath without creating them. ConfigRoot falls back to DataRoot, which
 * throws when the roaming folder is missing.
 */
#include "platform/win32/Win32Paths.h"

#include <windows.h>
// windows.h first: the shell headers use its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <stdexcept>

#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

std::string KnownFolder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  std::string result;
  // KF_FLAG_DONT_VERIFY returns the path even when the folder does not exist.
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path != nullptr) {
    result = win32::SlashPath(win32::Narrow(path));
  }
  ::CoTaskMemFree(path);
  while (result.size() > 3 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace

std::string Win32Paths::ExecutablePath() const {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // n equal to the buffer size means truncation, so the buffer doubles and the call repeats.
    if (n < buffer.size()) return win32::SlashPath(win32::Narrow(std::wstring_view(buffer.data(), n)));
    buffer.resize(buffer.size() * 2);
  }
}

std::string Win32Paths::ExecutableDir() const {
  const std::string path = ExecutablePath();
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Win32Paths::DataRoot() const {
  const std::string root = KnownFolder(FOLDERID_RoamingAppData);
  // The message says MyDocuments, but the folder asked for is RoamingAppData.
  if (root.empty()) throw std::runtime_error("Could not find MyDocuments folder location.");
  return root;
}

std::string Win32Paths::ConfigRoot() const {
  const std::string local = KnownFolder(FOLDERID_LocalAppData);
  return local.empty() ? DataRoot() : local;
}

std::string Win32Paths::SystemDir() const {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
  // A result above MAX_PATH is the size needed, not a length written, so it yields an empty path.
  if (n == 0 || n > MAX_PATH) return {};
  return win32::SlashPath(win32::Narrow(std::wstring_view(buffer, n)));
}

}  // namespace brivak::platform
