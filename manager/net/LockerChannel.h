// The secure form of the manager's channel to lockers, behind a seam of its own. After the TCP
// connect, the HTTP client hands the connection to a LockerTls: it tries TLS 1.3, checks the key the
// locker shows against the pins (KeyPins) and only then sends the request with its credentials.
// A locker that offers no TLS is either refused or, when the pins and the settings allow it, asked
// again in plain HTTP by the client. The Linux build makes one with OpenSSL (net/tls/); a build
// without it has none and speaks plain HTTP (net/plain/).
//
// Threads: Exchange and the abort function run on the client's io thread; `done` is called there,
// once, unless aborted.
#pragma once

#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "manager/core/commands/HttpLookup.h"
#include "common/net/tls/TlsIdentity.h"
#include "manager/core/trust/KeyPins.h"

namespace brivak::manager::net {

struct SecureExchange {
  std::string host;     // dotted IPv4 (the pin's address)
  std::string request;  // the whole HTTP request, credentials included: sent only when allowed
  // The request without credentials, sent instead when the locker names this manager's key in its
  // handshake; empty: none.
  std::string keyRequest;
  std::chrono::milliseconds timeout{};  // handshake, request and the whole reply
  std::size_t maxReplyBytes = 0;
};

// `plainAllowed`: the locker offers no TLS and may be asked in plain HTTP (a new connection).
using SecureDone = std::function<void(HttpLookupResult result, bool plainAllowed)>;

class LockerTls {
 public:
  virtual ~LockerTls() = default;
  // Takes the connected stream. Returns a function that closes the connection at once (after it
  // `done` is not called).
  virtual std::function<void()> Exchange(boost::beast::tcp_stream stream, SecureExchange exchange,
                                         SecureDone done) = 0;
};

// `pins` must outlive the result; `refusePlain` is asked at each locker that offers no TLS, `note`
// gets a console line for each new pin and each refusal (both on the io thread). `managerKey`: the
// manager's own key pair, shown as the client certificate (a locker deployed with its public key
// obeys it without a password); null: no certificate. Null where the build has no TLS.
std::shared_ptr<LockerTls> MakeLockerTls(KeyPins& pins, std::function<bool()> refusePlain,
                                         std::function<void(const std::string&)> note,
                                         const brivak::net::TlsIdentity* managerKey = nullptr);

}  // namespace brivak::manager::net
