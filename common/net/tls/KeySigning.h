// What the manager's key does besides TLS: its public half in PEM form (the keys file that lockers
// trust), the SHA-256 of files (the deployment's manifest) and ECDSA signatures over SHA-256 that
// `openssl dgst -sha256 -verify` accepts (DER form).
//
// Threads: the functions keep no state; call them from any thread.
#pragma once

#include <string>

namespace brivak::net {

// The "-----BEGIN PUBLIC KEY-----" PEM of a certificate's key; empty when the text holds none.
std::string PublicKeyPem(const std::string& certificatePem);

// SHA-256 of `data` as 64 lower-case hex digits (the form of sha256sum).
std::string Sha256Hex(const std::string& data);

// The DER signature of `data` (SHA-256 digest) with a PEM private key; empty when it cannot sign.
std::string SignSha256(const std::string& privateKeyPem, const std::string& data);

}  // namespace brivak::net
