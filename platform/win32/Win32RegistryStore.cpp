/*
 * Maps the registry under HKEY_CURRENT_USER to an IniDocument: each key below the roots that holds
 * values becomes a section named by its path, and each value becomes an entry. Snapshot reads the
 * trees. Modify reads them into a before copy, lets the change edit an after copy, then writes new
 * or changed values and deletes values that after no longer has. Both hold a named mutex for their
 * whole run, so another process's Modify cannot fall between their reads and writes.
 */
#include "platform/win32/Win32RegistryStore.h"

#include <windows.h>

#include <stdexcept>

#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

using win32::Narrow;
using win32::Widen;

// Owns one HKEY and closes it on scope exit; Out lets an open or create call fill it in.
class Key {
 public:
  Key() = default;
  explicit Key(HKEY key) : key_(key) {}
  ~Key() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY Get() const { return key_; }
  HKEY* Out() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

// Serialises read-modify-write between processes (and stores of this process).
class MutexHold {
 public:
  // Every store in the session opens the same named mutex, so each read-modify-write waits for the
  // others. If the mutex cannot be created, nothing is held and the work runs without it.
  MutexHold() : mutex_(::CreateMutexW(nullptr, FALSE, Win32RegistryStore::kMutexName)) {
    if (mutex_.Valid()) {
      const DWORD got = ::WaitForSingleObject(mutex_.Get(), INFINITE);
      held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;  // a holder that died leaves it to us
    }
  }
  ~MutexHold() {
    if (held_) ::ReleaseMutex(mutex_.Get());
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  win32::UniqueHandle mutex_;
  bool held_ = false;
};

// String types lose their trailing NULs, since the stored data usually counts the terminator.
// DWORD and QWORD become decimal text, so a DWORD 0x10 reads as 16. Data too short for its type,
// and any other type, read as empty.
std::string ValueText(DWORD type, const std::vector<BYTE>& data, DWORD size) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // Dividing the byte size by the character size drops an odd trailing byte.
      std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      return Narrow(text);
    }
    case REG_DWORD:
      if (size >= sizeof(DWORD)) return std::to_string(*reinterpret_cast<const DWORD*>(data.data()));
      return {};
    case REG_QWORD:
      if (size >= sizeof(ULONGLONG)) return std::to_string(*reinterpret_cast<const ULONGLONG*>(data.data()));
      return {};
    default:
      return {};
  }
}

// Adds the key `path` (when it holds values) and everything below it to `doc`.
void ReadTree(const std::string& path, IniDocument& doc) {
  Key key;
  // A root or child key that cannot be opened, because it is absent or unreadable, adds nothing.
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, Widen(path).c_str(), 0, KEY_READ, key.Out()) != ERROR_SUCCESS)
    return;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    // 16384 characters is a value name's limit plus its NUL, so every name fits.
    DWORD nameLength = 16384;
    DWORD type = 0;
    DWORD size = 0;
    // This first call passes no data buffer and only learns the data size; the buffer is then made
    // one wchar_t larger than that, zero-filled.
    LONG rc = ::RegEnumValueW(key.Get(), i, name, &nameLength, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    std::vector<BYTE> data(size + sizeof(wchar_t));
    // nameLength is reset because the first call overwrote it with the name's length.
    nameLength = 16384;
    rc = ::RegEnumValueW(key.Get(), i, name, &nameLength, nullptr, &type, data.data(), &size);
    // A value that fails on the second read is skipped, not retried, and enumeration goes on with
    // the next index.
    if (rc != ERROR_SUCCESS) continue;
    doc.Write(path, Narrow(std::wstring_view(name, nameLength)), ValueText(type, data, size));
  }
  // Sub-key names are collected first and recursed into afterwards, so the enumeration of this key
  // is finished before any child key is opened.
  std::vector<std::string> children;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    const LONG rc = ::RegEnumKeyExW(key.Get(), i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS) children.push_back(Narrow(std::wstring_view(name, nameLength)));
  }
  for (const std::string& child : children) ReadTree(path + "\\" + child, doc);
}

// Throws with the full key path and the system's text for rc; Modify uses it to stop at the first
// failed write.
[[noreturn]] void Fail(const std::string& key, const char* what, LONG rc) {
  throw std::runtime_error("HKEY_CURRENT_USER\\" + key + ": " + what + ": " +
                           win32::ErrorText(static_cast<DWORD>(rc)));
}

}  // namespace

Win32RegistryStore::Win32RegistryStore(std::vector<std::string> roots) : roots_(std::move(roots)) {}

IniDocument Win32RegistryStore::Snapshot() const {
  // The mutex keeps this read from running while another store's Modify is in the middle of its
  // writes.
  MutexHold hold;
  IniDocument doc;
  for (const std::string& root : roots_) ReadTree(root, doc);
  return doc;
}

void Win32RegistryStore::Modify(const std::function<void(IniDocument&)>& change) {
  MutexHold hold;
  // before is read under the same hold as the writes, so differences are taken against the
  // registry as it stands now. If change throws, the function leaves before any write.
  IniDocument before;
  for (const std::string& root : roots_) ReadTree(root, before);
  IniDocument after = before;
  change(after);

  // Values written or changed.
  for (const IniDocument::Section& section : after.Sections()) {
    Key key;
    bool opened = false;
    for (const IniDocument::Entry& entry : section.entries) {
      const std::optional<std::string> old = before.Read(section.name, entry.key);
      const std::optional<std::string> now = after.Read(section.name, entry.key);  // the first of duplicates
      // Entries that are unchanged or absent from after are skipped. A key is opened only for a
      // section with something to write, so a section of unchanged values creates no key.
      if (old == now || !now) continue;
      if (!opened) {
        // RegCreateKeyExW opens the key, or creates it along with any missing parent keys.
        const LONG rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, Widen(section.name).c_str(), 0, nullptr, 0,
                                          KEY_READ | KEY_WRITE, nullptr, key.Out(), nullptr);
        if (rc != ERROR_SUCCESS) Fail(section.name, "cannot open the key", rc);
        opened = true;
      }
      const std::wstring value = Widen(*now);
      // Every value is written as REG_SZ with its NUL counted in the size, so a changed DWORD
      // comes back as a string.
      const LONG rc = ::RegSetValueExW(key.Get(), Widen(entry.key).c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
      if (rc != ERROR_SUCCESS) Fail(section.name, "cannot write a value", rc);
    }
  }
  // Values and sections removed.
  for (const IniDocument::Section& section : before.Sections()) {
    const bool sectionKept = after.SectionExists(section.name);
    Key key;
    LONG rc =
        ::RegOpenKeyExW(HKEY_CURRENT_USER, Widen(section.name).c_str(), 0, KEY_READ | KEY_WRITE, key.Out());
    // A key that is already gone has no values left to delete.
    if (rc == ERROR_FILE_NOT_FOUND) continue;
    if (rc != ERROR_SUCCESS) Fail(section.name, "cannot open the key", rc);
    for (const IniDocument::Entry& entry : section.entries) {
      // A value is deleted when after lacks it or lacks its whole section. The key itself stays,
      // even once emptied.
      if (sectionKept && after.Read(section.name, entry.key)) continue;
      rc = ::RegDeleteValueW(key.Get(), Widen(entry.key).c_str());
      if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) Fail(section.name, "cannot remove a value", rc);
    }
  }
}

}  // namespace brivak::platform
