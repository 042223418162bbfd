#include "platform/win32/Win32FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <atomic>

#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

using win32::ErrorText;
using win32::UniqueHandle;
using win32::Widen;

std::string Reason(const std::string& path, const char* what, DWORD err) {
  return path + ": " + what + ": " + ErrorText(err);
}

bool Missing(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

DWORD Attributes(const std::string& path) {
  return ::GetFileAttributesW(Widen(path).c_str());
}

// Writes everything; the error of the first failed write, or 0.
DWORD WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

// A new file only this call may have made: the content goes in before anyone sees the name.
std::string TempName(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + "." + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(counter.fetch_add(1)) +
         ".tmp";
}

// Creates `temp` with `bytes`, flushed. 0 or the error.
DWORD WriteNewFile(const std::string& temp, std::string_view bytes) {
  UniqueHandle file(::CreateFileW(Widen(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return ::GetLastError();
  if (const DWORD err = WriteAll(file.Get(), bytes); err != 0) return err;
  if (!::FlushFileBuffers(file.Get())) return ::GetLastError();
  return 0;
}

// Opens with every sharing mode. A file that CreateExclusive is still filling is open without
// sharing: the open is retried for up to two seconds, so that a reader or an appender comes after
// its content.
HANDLE OpenShared(const std::string& path, DWORD access, DWORD disposition) {
  const std::wstring wide = Widen(path);
  for (int attempt = 0;; ++attempt) {
    HANDLE file = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION || attempt >= 2000)
      return file;
    ::Sleep(1);
  }
}

class RangeLock : public HeldFileLock {
 public:
  explicit RangeLock(UniqueHandle file) : file_(std::move(file)) {}
  ~RangeLock() override {
    OVERLAPPED whole{};
    ::UnlockFileEx(file_.Get(), 0, MAXDWORD, MAXDWORD, &whole);
  }

 private:
  UniqueHandle file_;
};

}  // namespace

std::optional<std::string> Win32FileSystem::ReadFile(const std::string& path) const {
  UniqueHandle file(OpenShared(path, GENERIC_READ, OPEN_EXISTING));
  if (!file.Valid()) return std::nullopt;
  std::string data;
  char buffer[8192];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) break;
    data.append(buffer, got);
  }
  return data;
}

PrivateReadResult Win32FileSystem::ReadSmallFile(const std::string& path, std::size_t maxBytes) const {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return {PrivateReadOutcome::kCannotOpen, {}, "cannot open"};
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return {PrivateReadOutcome::kNotAFile, {}, {}};
  }
  UniqueHandle file(OpenShared(path, GENERIC_READ, OPEN_EXISTING));
  if (!file.Valid()) return {PrivateReadOutcome::kCannotOpen, {}, "cannot open"};
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) return {PrivateReadOutcome::kNotAFile, {}, {}};
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.Get(), &size))
    return {PrivateReadOutcome::kCannotRead, {}, "cannot read its size"};
  if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) return {PrivateReadOutcome::kTooLong, {}, {}};
  std::string data;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) {
      return {PrivateReadOutcome::kCannotRead, {}, "cannot read"};
    }
    if (got == 0) break;
    data.append(buffer, got);
    if (data.size() > maxBytes) return {PrivateReadOutcome::kTooLong, {}, {}};
  }
  return {PrivateReadOutcome::kRead, std::move(data), {}};
}

bool Win32FileSystem::IsFile(const std::string& path) const {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32FileSystem::IsFolder(const std::string& path) const {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> Win32FileSystem::ListFolder(const std::string& folder) const {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry{};
  HANDLE find = ::FindFirstFileW(Widen(folder + "/*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = win32::Narrow(entry.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

FileResult Win32FileSystem::ReplaceFile(const std::string& path, std::string_view data,
                                        unsigned newFileMode) {
  const bool existed = IsFile(path);
  const std::string temp = TempName(path);
  if (const DWORD err = WriteNewFile(temp, data); err != 0) {
    ::DeleteFileW(Widen(temp).c_str());
    return FileResult::Failed(
        Reason(path, Missing(err) ? "cannot create a temporary file" : "cannot write", err));
  }
  if (!::MoveFileExW(Widen(temp).c_str(), Widen(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = ::GetLastError();
    ::DeleteFileW(Widen(temp).c_str());
    return FileResult::Failed(Reason(path, "cannot replace", err));
  }
  if (!existed && (newFileMode & 0200) == 0) SetMode(path, newFileMode);
  return FileResult::Ok();
}

AppendResult Win32FileSystem::AppendToExisting(const std::string& path, std::string_view bytes) {
  // Read access too: LockFileEx needs read or write data access, and FILE_APPEND_DATA alone is neither.
  UniqueHandle file(OpenShared(path, FILE_APPEND_DATA | FILE_READ_DATA, OPEN_EXISTING));
  if (!file.Valid()) {
    const DWORD err = ::GetLastError();
    if (Missing(err)) return {AppendOutcome::kNoFile, {}};
    return {AppendOutcome::kFailed, Reason(path, "cannot open", err)};
  }
  // Appenders also take turns on one byte far beyond any content (no reader ever locks it): Windows
  // appends a FILE_APPEND_DATA write whole at the end, but Wine finds the end and writes in two
  // steps, so two writers could land at the same place there.
  OVERLAPPED turn{};
  turn.OffsetHigh = 0x7FFFFFFF;
  const bool turnTaken = ::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
  const DWORD err = WriteAll(file.Get(), bytes);
  if (turnTaken) ::UnlockFileEx(file.Get(), 0, 1, 0, &turn);
  if (err != 0) return {AppendOutcome::kFailed, Reason(path, "cannot write", err)};
  return {AppendOutcome::kWritten, {}};
}

CreateResult Win32FileSystem::CreateExclusive(const std::string& path, std::string_view bytes,
                                              unsigned mode) {
  (void)mode;  // the file takes the folder's access list
  // CREATE_NEW on the name itself, without sharing: until the content is in and the handle closed,
  // every other open waits (OpenShared) or fails, so no writer ever sees the file without its content.
  // (A private file moved into place would do the same on NTFS, but Wine's rename does not refuse an
  // existing name atomically.)
  UniqueHandle file(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS || err == ERROR_SHARING_VIOLATION) {
      return {CreateOutcome::kExisted, {}};
    }
    return {CreateOutcome::kFailed, Reason(path, "cannot create", err)};
  }
  DWORD err = WriteAll(file.Get(), bytes);
  if (err == 0 && !::FlushFileBuffers(file.Get())) err = ::GetLastError();
  if (err != 0) {
    // Removed while still held, so nobody appends to the half-written file.
    FILE_DISPOSITION_INFO remove{TRUE};  // DeleteFile: true
    ::SetFileInformationByHandle(file.Get(), FileDispositionInfo, &remove, sizeof remove);
    return {CreateOutcome::kFailed, Reason(path, "cannot write", err)};
  }
  return {CreateOutcome::kCreated, {}};
}

FileResult Win32FileSystem::CreateFolders(const std::string& folder, unsigned /*mode*/) {
  if (folder.empty()) return FileResult::Ok();
  const std::string slashed = win32::SlashPath(folder);
  for (std::size_t slash = slashed.find('/', 1);; slash = slashed.find('/', slash + 1)) {
    const std::string part = slashed.substr(0, slash);
    // A drive ("C:") or a part that is there already needs nothing.
    if (!part.empty() && part.back() != ':' && !IsFolder(part) &&
        !::CreateDirectoryW(Widen(part).c_str(), nullptr)) {
      const DWORD err = ::GetLastError();
      if (err != ERROR_ALREADY_EXISTS)
        return FileResult::Failed(Reason(part, "cannot create the folder", err));
    }
    if (slash == std::string::npos) break;
  }
  if (!IsFolder(folder)) return FileResult::Failed(folder + ": cannot create the folder: not a folder");
  return FileResult::Ok();
}

FileResult Win32FileSystem::RemoveFile(const std::string& path) {
  if (!::DeleteFileW(Widen(path).c_str())) {
    const DWORD err = ::GetLastError();
    if (!Missing(err)) return FileResult::Failed(Reason(path, "cannot remove", err));
  }
  return FileResult::Ok();
}

FileResult Win32FileSystem::SetMode(const std::string& path, unsigned mode) {
  const DWORD a = Attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES)
    return FileResult::Failed(Reason(path, "cannot set the mode", ::GetLastError()));
  if (a & FILE_ATTRIBUTE_DIRECTORY) return FileResult::Ok();
  const DWORD wanted =
      (mode & 0200) != 0 ? (a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) : (a | FILE_ATTRIBUTE_READONLY);
  if (!::SetFileAttributesW(Widen(path).c_str(), wanted)) {
    return FileResult::Failed(Reason(path, "cannot set the mode", ::GetLastError()));
  }
  return FileResult::Ok();
}

std::optional<unsigned> Win32FileSystem::Mode(const std::string& path) const {
  const DWORD a = Attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return 0755u;
  return (a & FILE_ATTRIBUTE_READONLY) ? 0444u : 0644u;
}

std::unique_ptr<HeldFileLock> Win32FileSystem::Lock(const std::string& lockPath, bool exclusive,
                                                    unsigned /*mode*/, std::string& error) {
  UniqueHandle file(::CreateFileW(Widen(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    error = Reason(lockPath, "cannot open the lock", ::GetLastError());
    return nullptr;
  }
  OVERLAPPED whole{};
  if (!::LockFileEx(file.Get(), exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, MAXDWORD, MAXDWORD, &whole)) {
    error = Reason(lockPath, "cannot lock", ::GetLastError());
    return nullptr;
  }
  return std::make_unique<RangeLock>(std::move(file));
}

}  // namespace brivak::platform
