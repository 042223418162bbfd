// A fresh folder for one test (mkdtemp under /tmp, which keeps socket paths well below the
// sockaddr_un limit whatever TMPDIR says; on Windows a new folder in the user's temporary folder,
// with "/" separators), removed with everything in it afterwards.
#pragma once

#if !defined(_WIN32)
#include <stdlib.h>
#endif

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace brivak::test {

class TempDir {
 public:
  TempDir() {
#if defined(_WIN32)
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (unsigned attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::filesystem::path candidate =
          base / ("brivak-test-" + std::to_string(std::random_device{}()) + "-" + std::to_string(attempt));
      if (std::filesystem::create_directory(candidate)) path_ = candidate.generic_string();
    }
    if (path_.empty()) throw std::runtime_error("cannot create a temporary folder");
#else
    std::string pattern = "/tmp/brivak-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without and with a trailing "/".
  const std::string& Path() const { return path_; }
  std::string Folder() const { return path_ + "/"; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::string operator/(const std::string& name) const { return File(name); }

 private:
  std::string path_;
};

}  // namespace brivak::test
