// The manager's key pair with OpenSSL: the same form as a locker's TLS identity.
#include "common/net/tls/DeployManifest.h"
#include "common/net/tls/KeySigning.h"
#include "manager/net/ManagerKey.h"

namespace brivak::manager::net {

// The key pair is loaded from settingsFolder under kManagerKeyStem. When none is found, one is
// made with the given subject, through the same routine that makes a locker's TLS identity.
brivak::net::IdentityResult LoadManagerKey(platform::FileSystem& files, const std::string& settingsFolder,
                                           const std::string& subject) {
  return brivak::net::LoadOrMakeIdentity(files, settingsFolder, kManagerKeyStem, subject);
}

std::string ManagerKeysText(const brivak::net::TlsIdentity& key, const std::vector<KeyPin>& pins) {
  const std::string pem = brivak::net::PublicKeyPem(key.certificatePem);
  // An empty string means the public key could not be taken from the certificate.
  // ExportManagerKeys reports that as its error.
  if (pem.empty()) return {};
  std::string text =
      "# The public key of " + key.subject +
      ". Lockers deployed with this file obey it without a password\n"
      "# and install only the updates it signed. Several managers: put each one's key in this file.\n"
      "# Certificate fingerprint (SHA-256): " +
      key.fingerprint + "\n";
  // The heading is written only when there are pins. Every line before the PEM starts with '#', so
  // the key block always comes last.
  if (!pins.empty())
    text += "# The lockers whose keys this manager has pinned (address, subject, fingerprint):\n";
  for (const KeyPin& pin : pins)
    text += "# pin " + pin.address + " " + pin.subject + " " + pin.fingerprint + "\n";
  return text + pem;
}

std::string ExportManagerKeys(platform::FileSystem& files, const std::string& path,
                              const brivak::net::TlsIdentity& key, const std::vector<KeyPin>& pins) {
  const std::string text = ManagerKeysText(key, pins);
  if (text.empty()) return "the manager's public key cannot be read from its certificate";
  // The whole file is replaced, with mode 0644.
  const platform::FileResult written = files.ReplaceFile(path, text, 0644);
  // An empty string means success; otherwise the file system's error text is returned.
  return written ? std::string() : written.error;
}

std::string SignDeployment(platform::FileSystem& files, const std::string& folder,
                           const brivak::net::TlsIdentity& key, std::size_t* listed) {
  // The deployment folder is signed with the private key. The listed pointer is passed straight
  // through.
  return brivak::net::SignDeployFolder(files, folder, key.privateKeyPem, listed);
}

}  // namespace brivak::manager::net
