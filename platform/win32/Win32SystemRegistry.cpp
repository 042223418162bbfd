/*
 * Writes and removes registry values under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER in the 64-bit
 * view. SetString and SetDword convert their value to bytes and pass them to SetValue, which
 * creates the key when it is absent. OpenKey closes the opened key on every path, including when
 * an exception is thrown. A failure throws std::runtime_error naming the full path and the
 * system's error text. Removing a value that is already gone counts as success.
 */
#include "platform/win32/Win32SystemRegistry.h"

#include <windows.h>

#include <stdexcept>

#include "platform/win32/WinText.h"

namespace brivak::platform {

namespace {

HKEY RootKey(RegistryRoot root) {
  // Any root other than kLocalMachine maps to HKEY_CURRENT_USER.
  return root == RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string RootName(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE\\" : "HKEY_CURRENT_USER\\";
}

// Closes the key on destruction.
struct OpenKey {
  HKEY key = nullptr;
  ~OpenKey() {
    if (key != nullptr) ::RegCloseKey(key);
  }
};

void SetValue(RegistryRoot root, const std::string& key, const std::string& name, DWORD type,
              const BYTE* data, DWORD size) {
  OpenKey open;
  // RegCreateKeyExW opens the key when it exists and creates it otherwise, so writing needs no
  // separate existence check.
  LSTATUS status =
      ::RegCreateKeyExW(RootKey(root), win32::Widen(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &open.key, nullptr);
  if (status == ERROR_SUCCESS)
    status = ::RegSetValueExW(open.key, win32::Widen(name).c_str(), 0, type, data, size);
  if (status != ERROR_SUCCESS) {
    throw std::runtime_error("cannot write " + RootName(root) + key + "\\" + name + ": " +
                             win32::ErrorText(static_cast<DWORD>(status)));
  }
}

}  // namespace

void Win32SystemRegistry::SetString(RegistryRoot root, const std::string& key, const std::string& name,
                                    const std::string& value) {
  const std::wstring wide = win32::Widen(value);
  // The byte count includes the terminating null: "ab" gives 3 characters, so 6 bytes.
  SetValue(root, key, name, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
           static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

void Win32SystemRegistry::SetDword(RegistryRoot root, const std::string& key, const std::string& name,
                                   std::uint32_t value) {
  const DWORD data = value;
  SetValue(root, key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

void Win32SystemRegistry::DeleteValue(RegistryRoot root, const std::string& key, const std::string& name) {
  OpenKey open;
  LSTATUS status = ::RegOpenKeyExW(RootKey(root), win32::Widen(key).c_str(), 0,
                                   KEY_SET_VALUE | KEY_WOW64_64KEY, &open.key);
  // When the key is missing, there is no value to delete, so this returns without an error.
  if (status == ERROR_FILE_NOT_FOUND) return;
  if (status == ERROR_SUCCESS) status = ::RegDeleteValueW(open.key, win32::Widen(name).c_str());
  // A missing value is treated like a deleted one.
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) return;
  throw std::runtime_error("cannot remove " + RootName(root) + key + "\\" + name + ": " +
                           win32::ErrorText(static_cast<DWORD>(status)));
}

}  // namespace brivak::platform
