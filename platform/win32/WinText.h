// Text and error helpers of the Win32 services: the program keeps UTF-8 with "/" separators; the
// wide-character API takes UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace brivak::platform::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
// The system's message for an error code, without the trailing line end ("error 5" when it has none).
std::string ErrorText(DWORD code);
// "\" separators become "/" (the form the FileSystem and Paths seams use), and back.
std::string SlashPath(std::string path);
std::string NativePath(std::string path);

// Closes a kernel handle on destruction.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void Reset(HANDLE handle = nullptr) {
    if (Valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace brivak::platform::win32
