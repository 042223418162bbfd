/*
 * Keeps a program's TLS identity in two files and derives the names that other code compares.
 * MakeIdentity builds a P-256 key and a self-signed certificate in memory. LoadOrMakeIdentity
 * first tries the files, accepting them only when both read as private files, parse and match;
 * otherwise it makes a new pair and writes it owner-only. Fingerprints hash the certificate's DER
 * bytes into upper-case colon pairs, while ManagerKeyId prints plain lowercase hex.
 */
#include "common/net/tls/TlsIdentity.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

namespace brivak::net {

namespace {

// Upper bound both for a PEM file read from disk and for any text that ReadCertificate or ReadKey
// will parse.
constexpr std::size_t kMaxPemBytes = 64 * 1024;
// Long enough that no locker outlives its certificate; the manager pins the key, not a chain.
constexpr long kValidDays = 36500;

struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Copies whatever a memory BIO holds; empty when it holds nothing.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// The BIO reads the string's bytes in place, so the string must outlive it; the size checks are
// left to the callers.
Owned<BIO> ReadBio(const std::string& text) {
  return Owned<BIO>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

Owned<X509> ReadCertificate(const std::string& pem) {
  if (pem.empty() || pem.size() > kMaxPemBytes) return nullptr;
  auto bio = ReadBio(pem);
  return Owned<X509>(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

Owned<EVP_PKEY> ReadKey(const std::string& pem) {
  if (pem.empty() || pem.size() > kMaxPemBytes) return nullptr;
  auto bio = ReadBio(pem);
  return Owned<EVP_PKEY>(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Two upper-case hex digits per byte, joined by colons: the bytes 0xAB, 0x0C give "AB:0C".
std::string HexPairs(const unsigned char* bytes, unsigned size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    if (i) out.push_back(':');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

// X509_digest hashes the certificate's DER encoding, so this equals DerFingerprint of those bytes.
std::string Fingerprint(const X509* certificate) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (X509_digest(certificate, EVP_sha256(), md, &size) != 1) return "";
  return HexPairs(md, size);
}

// Text of the common-name entry, at most 255 bytes; empty when the subject has none.
std::string CommonName(X509* certificate) {
  char name[256] = {};
  const int n =
      X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name);
  return n > 0 ? std::string(name, static_cast<std::size_t>(n)) : std::string();
}

// Sets a 128-bit random serial; returns false when the random source or the conversion fails.
bool SetRandomSerial(X509* certificate) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  bytes[0] &= 0x7f;  // a positive number
  Owned<BIGNUM> number(BN_bin2bn(bytes, sizeof bytes, nullptr));
  return number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)) != nullptr;
}

}  // namespace

std::string DerFingerprint(const std::string& der) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(der.data(), der.size(), md, &size, EVP_sha256(), nullptr) != 1) return "";
  return HexPairs(md, size);
}

std::string CertificatePublicKey(const std::string& certificatePem) {
  auto certificate = ReadCertificate(certificatePem);
  EVP_PKEY* key = certificate ? X509_get0_pubkey(certificate.get()) : nullptr;
  if (!key) return "";
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(key, &der);
  std::string out = size > 0 ? std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(size)) : "";
  OPENSSL_free(der);
  return out;
}

// The same SHA-256 as DerFingerprint, printed as 64 lowercase digits with no colons, the form used
// as a common name.
std::string ManagerKeyId(const std::string& publicKeyDer) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(publicKeyDer.data(), publicKeyDer.size(), md, &size, EVP_sha256(), nullptr) != 1) return "";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 0x0f];
  }
  return out;
}

std::string PemFingerprint(const std::string& certificatePem) {
  auto certificate = ReadCertificate(certificatePem);
  return certificate ? Fingerprint(certificate.get()) : "";
}

IdentityResult MakeIdentity(const std::string& subject) {
  IdentityResult result;
  Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  Owned<X509> certificate(X509_new());
  if (!key || !certificate) {
    result.error = "cannot make a key pair";
    return result;
  }
  X509* c = certificate.get();
  X509_NAME* name = X509_get_subject_name(c);
  // An empty subject becomes "brivak"; a longer one is cut to 64 bytes, the X.509 upper bound for
  // a common name.
  const std::string cn = subject.empty() ? std::string("brivak") : subject.substr(0, 64);
  // Each step runs only if the one before it succeeded. Version 2 means X.509 v3. Validity starts
  // a day back, so a peer whose clock lags still accepts the certificate. The issuer equals the
  // subject, and the key signs its own certificate.
  const bool built =
      X509_set_version(c, 2) == 1 && SetRandomSerial(c) && X509_gmtime_adj(X509_getm_notBefore(c), -86400) &&
      X509_time_adj_ex(X509_getm_notAfter(c), static_cast<int>(kValidDays), 0, nullptr) &&
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0) == 1 &&
      X509_set_issuer_name(c, name) == 1 && X509_set_pubkey(c, key.get()) == 1 &&
      X509_sign(c, key.get(), EVP_sha256()) > 0;
  Owned<BIO> keyBio(BIO_new(BIO_s_mem()));
  Owned<BIO> certBio(BIO_new(BIO_s_mem()));
  // On any failure nothing partial is returned and ok stays false.
  if (!built || !keyBio || !certBio ||
      PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_X509(certBio.get(), c) != 1) {
    result.error = "cannot make a certificate";
    return result;
  }
  result.ok = true;
  result.made = true;
  result.identity.subject = cn;
  result.identity.privateKeyPem = BioText(keyBio.get());
  result.identity.certificatePem = BioText(certBio.get());
  result.identity.fingerprint = Fingerprint(c);
  return result;
}

IdentityResult LoadOrMakeIdentity(platform::FileSystem& files, const std::string& folder,
                                  const std::string& stem, const std::string& subject) {
  const std::string keyPath = folder + "/" + stem + ".key";
  const std::string certPath = folder + "/" + stem + ".crt";
  std::string note;
  // Only the kRead outcome leads on to trying the certificate.
  const platform::PrivateReadResult key = files.ReadPrivateFile(keyPath, kMaxPemBytes);
  if (key.outcome == platform::PrivateReadOutcome::kRead) {
    const platform::PrivateReadResult cert = files.ReadPrivateFile(certPath, kMaxPemBytes);
    auto certificate = ReadCertificate(cert.text);
    auto privateKey = ReadKey(key.text);
    // Both files must read as private and parse, and X509_check_private_key must find this key's
    // public half in the certificate.
    if (cert.outcome == platform::PrivateReadOutcome::kRead && certificate && privateKey &&
        X509_check_private_key(certificate.get(), privateKey.get()) == 1) {
      IdentityResult result;
      result.ok = true;
      result.identity = {CommonName(certificate.get()), cert.text, key.text, Fingerprint(certificate.get())};
      return result;
    }
    note = certPath + " is missing, unreadable or not the key's own certificate";
  } else if (key.outcome != platform::PrivateReadOutcome::kCannotOpen || files.IsFile(keyPath)) {
    note =
        keyPath + " was not kept private (" + (key.reason.empty() ? "not a private file" : key.reason) + ")";
  }

  IdentityResult made = MakeIdentity(subject);
  if (!made.ok) return made;
  made.note = note;
  // When a folder or file step fails, the new identity is still in the result, but ok is false and
  // error says why.
  if (auto r = files.CreateFolders(folder, 0700); !r) {
    made.ok = false;
    made.error = r.error;
    return made;
  }
  // A folder that existed keeps its mode: make it owner-only all the same.
  files.SetMode(folder, 0700);
  // Old files are removed first, so that the new ones are created with the owner-only mode.
  for (const std::string& path : {keyPath, certPath}) {
    if (auto r = files.RemoveFile(path); !r) {
      made.ok = false;
      made.error = r.error;
      return made;
    }
  }
  // The key is written before the certificate, each with mode 0600; if the certificate write
  // fails, the next start finds no matching certificate and makes a new pair.
  for (const auto& [path, text] :
       {std::pair{keyPath, made.identity.privateKeyPem}, std::pair{certPath, made.identity.certificatePem}}) {
    if (auto r = files.ReplaceFile(path, text, 0600); !r) {
      made.ok = false;
      made.error = r.error;
      return made;
    }
  }
  return made;
}

}  // namespace brivak::net
