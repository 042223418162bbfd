// The signed manifest of a deployment folder: "manifest.sha256" lists the SHA-256 of every file
// (one line each, "<64 hex digits>  <path relative to the folder>", in the form `sha256sum -c`
// reads, sorted by path) and "manifest.sig" is the manager's ECDSA signature of that text (DER, as
// `openssl dgst -sha256 -sign` writes it). A locker's update.sh checks both with the keys it got at
// its deployment before it installs anything.
//
// Threads: the functions keep no state; the FileSystem is the only shared object.
#pragma once

#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace brivak::net {

inline constexpr const char* kManifestFile = "manifest.sha256";
inline constexpr const char* kManifestSignatureFile = "manifest.sig";

struct ManifestResult {
  std::string text;                   // the manifest ("" when it cannot be made)
  std::size_t files = 0;              // how many files it lists
  std::vector<std::string> problems;  // files that cannot be listed or read (then no manifest)
  bool ok() const { return problems.empty() && !text.empty(); }
};

// The manifest of every file below `folder` (ending in "/"), the manifest and its signature
// excepted. A name with a line break or a backslash cannot be listed in this form: it is a problem,
// and so is a file that cannot be read.
ManifestResult MakeManifest(platform::FileSystem& files, const std::string& folder);

// Writes the manifest of `folder` and its signature by `privateKeyPem` into the folder (replacing
// both). Returns "" on success, else why nothing was signed (an old manifest is then removed, so
// that lockers refuse the folder instead of trusting a stale list).
std::string SignDeployFolder(platform::FileSystem& files, const std::string& folder,
                             const std::string& privateKeyPem, std::size_t* listed = nullptr);

}  // namespace brivak::net
