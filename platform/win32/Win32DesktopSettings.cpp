/*
 * Reads and writes desktop settings stored as DWORD values under HKEY_CURRENT_USER; the key path
 * is the setting's schema with kUserRegistrySchema taken off its front. Values travel as decimal
 * text, and an empty string means the value is absent.
 */
#include "platform/win32/Win32DesktopSettings.h"

#include <windows.h>

#include <charconv>

#include "platform/win32/WinText.h"

namespace brivak::platform {

namespace {

// The key's path under HKEY_CURRENT_USER; empty for a schema of another desktop.
std::wstring KeyPath(const DesktopSetting& setting) {
  const std::string_view prefix = kUserRegistrySchema;
  // A schema that is the prefix alone names no key, so it is rejected like a schema of another
  // desktop.
  if (!setting.schema.starts_with(prefix) || setting.schema.size() == prefix.size()) return {};
  return win32::Widen(std::string_view(setting.schema).substr(prefix.size()));
}

}  // namespace

std::optional<std::string> Win32DesktopSettings::Read(const DesktopSetting& setting) {
  const std::wstring key = KeyPath(setting);
  if (key.empty()) return std::nullopt;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), win32::Widen(setting.key).c_str(),
                                        RRF_RT_REG_DWORD, nullptr, &value, &size);
  // A missing key or value reads as the empty string, which Write takes as a request to delete.
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return std::string();
  if (status != ERROR_SUCCESS) return std::nullopt;  // another type or no right to read: left alone
  return std::to_string(value);
}

bool Win32DesktopSettings::Write(const DesktopSetting& setting, const std::string& value) {
  const std::wstring key = KeyPath(setting);
  if (key.empty()) return false;
  const std::wstring name = win32::Widen(setting.key);
  if (value.empty()) {
    const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
  }
  DWORD number = 0;
  // from_chars into a DWORD rejects a sign, fails on "4294967296" because it overflows, and the
  // end check rejects trailing text such as "12a".
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return false;
  HKEY handle = nullptr;
  // RegCreateKeyExW opens the key, creating any missing part of the path.
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LSTATUS status = ::RegSetValueExW(handle, name.c_str(), 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&number), sizeof number);
  ::RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

}  // namespace brivak::platform
