// The managers this locker obeys without a password: the public keys in "managerkeys.pem" of the
// data folder (from its deployment). A request that came over TLS from a client whose certificate
// holds one of these keys is an Admin's; the TLS handshake has shown that the client holds the
// private half. Any other client, with or without a certificate, takes the password path.
//
// Threads: the functions keep no state; a ManagerKeys value is read-only after it is made.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "proj/core/settings/BrivakSettings.h"

namespace brivak::core {

// The keys of a keys file: the DER bytes (SubjectPublicKeyInfo) of each "PUBLIC KEY" PEM block, in
// order. Text outside the blocks (comments, the manager's pins) is ignored, as is a block that is
// not valid base64 or has no end line.
std::vector<std::string> ManagerKeysIn(std::string_view pemText);

// True when `clientKey` (the DER public key of the client's certificate, empty when it showed
// none) is one of `keys`.
bool IsManagerKey(const std::vector<std::string>& keys, std::string_view clientKey);

// The keys this locker obeys, read at its start. A keys file in the program folder (put there by a
// deployment or a verified update) that differs from the data folder's replaces it first, owner-only
// (0600): a new deployment replaces a lost or retired key. `note` gets a line for the console: what
// was taken, how many keys count, or why the file could not be kept.
std::vector<std::string> LoadManagerKeys(platform::FileSystem& files, const std::string& appPath,
                                         const std::string& appData, std::string& note);

}  // namespace brivak::core
