/*
 * Wraps OpenSSL for the manager key's uses outside TLS: PublicKeyPem parses a PEM certificate and
 * re-encodes its public key as PEM, Sha256Hex hashes bytes to lowercase hex, and SignSha256 makes
 * a DER signature with a PEM private key. Each function holds its OpenSSL objects through Owned,
 * so every early return frees them, and each reports failure as an empty string.
 */
#include "common/net/tls/KeySigning.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace brivak::net {

namespace {

// PEM text that is empty or longer than 64 KiB is refused before OpenSSL parses it.
constexpr std::size_t kMaxPemBytes = 64 * 1024;

struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
// unique_ptr with Free as its deleter; the overload picked by the pointer type calls the matching
// OpenSSL free.
template <class T>
using Owned = std::unique_ptr<T, Free>;

// The memory BIO reads the string's bytes in place, so `text` must outlive it; a null result makes
// both callers return empty.
Owned<BIO> ReadBio(const std::string& text) {
  if (text.empty() || text.size() > kMaxPemBytes) return nullptr;
  return Owned<BIO>(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

}  // namespace

std::string PublicKeyPem(const std::string& certificatePem) {
  auto in = ReadBio(certificatePem);
  Owned<X509> certificate(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!certificate) return {};
  EVP_PKEY* key = X509_get0_pubkey(certificate.get());
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  if (!key || !out || PEM_write_bio_PUBKEY(out.get(), key) != 1) return {};
  char* data = nullptr;
  const long size = BIO_get_mem_data(out.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string Sha256Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out.push_back(kDigits[digest[i] >> 4]);
    out.push_back(kDigits[digest[i] & 15]);
  }
  return out;
}

std::string SignSha256(const std::string& privateKeyPem, const std::string& data) {
  auto in = ReadBio(privateKeyPem);
  Owned<EVP_PKEY> key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
  Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
  if (!key || !context) return {};
  std::size_t size = 0;
  // The first EVP_DigestSign call, with a null buffer, only reports the largest signature size;
  // the second call signs.
  if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(data.data()),
                     data.size()) != 1) {
    return {};
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    return {};
  }
  // An ECDSA DER signature can be shorter than that maximum, so the string is cut to the length
  // actually written.
  signature.resize(size);
  return signature;
}

}  // namespace brivak::net
