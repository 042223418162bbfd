// The manager's own key pair (ECDSA P-256, "managerkey.key" and ".crt" in its settings folder,
// owner-only, made at the first need) and what it is used for besides the client certificate:
// the keys file that deployed lockers trust ("managerkeys.pem": its public key, and its pins as
// comment lines), and the signature of a deployment folder's manifest. The Linux build makes them
// with OpenSSL (net/tls/); a build without it has none (net/plain/).
//
// Threads: the functions keep no state; the FileSystem is the only shared object.
#pragma once

#include <string>
#include <vector>

#include "common/net/tls/TlsIdentity.h"
#include "manager/core/trust/KeyPins.h"
#include "platform/FileSystem.h"

namespace brivak::manager::net {

inline constexpr const char* kManagerKeyStem = "managerkey";
inline constexpr const char* kManagerKeysFileName = "managerkeys.pem";

// Reads the key pair of `settingsFolder`, or makes it (`subject`: the certificate's common name).
brivak::net::IdentityResult LoadManagerKey(platform::FileSystem& files, const std::string& settingsFolder,
                                           const std::string& subject);

// The keys file's text: comment lines (the key's fingerprint, the pins) and the public key's PEM.
// Empty when the build cannot form it.
std::string ManagerKeysText(const brivak::net::TlsIdentity& key, const std::vector<KeyPin>& pins);

// Writes ManagerKeysText to `path` (replacing it). "" on success, else why not.
std::string ExportManagerKeys(platform::FileSystem& files, const std::string& path,
                              const brivak::net::TlsIdentity& key, const std::vector<KeyPin>& pins);

// Lists every file of a deployment folder (ending in "/") in its manifest and signs the manifest
// with the manager's key. "" on success (`listed`: how many files), else why nothing was signed.
std::string SignDeployment(platform::FileSystem& files, const std::string& folder,
                           const brivak::net::TlsIdentity& key, std::size_t* listed = nullptr);

}  // namespace brivak::manager::net
