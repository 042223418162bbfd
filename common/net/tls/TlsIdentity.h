// A program's own TLS identity: an ECDSA P-256 key pair and a self-signed certificate whose
// subject is the computer name, kept in a folder of the data folder that only its owner may open.
// The first start makes them; later starts read them back. The fingerprint (SHA-256 of the
// certificate's DER bytes, as "AB:CD:..." upper-case pairs) is what administrators compare and what
// the manager pins.
//
// Threads: the functions keep no state; call them from any thread.
#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace brivak::net {

struct TlsIdentity {
  std::string subject;         // the certificate's common name
  std::string certificatePem;  // one PEM certificate
  std::string privateKeyPem;   // the PKCS#8 PEM key (secret)
  std::string fingerprint;     // SHA-256 of the certificate, "AB:CD:..."
};

struct IdentityResult {
  bool ok = false;
  TlsIdentity identity;
  bool made = false;  // a new key pair was made by this call
  std::string note;   // why an existing identity was replaced (empty otherwise)
  std::string error;  // why there is none (when !ok)
};

// Reads `<folder>/<stem>.key` and `<folder>/<stem>.crt`, or makes them when missing. The folder is
// created with mode 0700 and both files with 0600. A key that another user may read, a file that is
// not the program's own, or a certificate that does not belong to the key is replaced by a new
// identity (`note` says why): a key that may have been read is no secret.
IdentityResult LoadOrMakeIdentity(platform::FileSystem& files, const std::string& folder,
                                  const std::string& stem, const std::string& subject);

// A new identity in memory only (tests, and the manager's export).
IdentityResult MakeIdentity(const std::string& subject);

// The fingerprint of a PEM certificate; empty when the text holds none.
std::string PemFingerprint(const std::string& certificatePem);
// The fingerprint of DER bytes.
std::string DerFingerprint(const std::string& der);

// The DER public key (SubjectPublicKeyInfo) of a PEM certificate; empty when the text holds none.
std::string CertificatePublicKey(const std::string& certificatePem);

// How a locker lists a manager's key among the certificate authorities of its handshake: a name
// with the organisation kManagerKeyOrganization and, as common name, ManagerKeyId (the SHA-256 of
// the DER public key, 64 lowercase hex digits). A manager that finds its own key's name there
// knows, before anything is sent, that this locker obeys it without a password. The name vouches
// for nothing by itself: the locker still checks the key the manager shows.
inline constexpr const char* kManagerKeyOrganization = "Brivak manager key";
std::string ManagerKeyId(const std::string& publicKeyDer);

}  // namespace brivak::net
