// The secure form of the command channel, behind a seam of its own: the server tells a TLS
// ClientHello from a plain HTTP request on each new connection and hands the TLS ones to a
// TlsHandoff. The Linux build makes one with OpenSSL (net/tls/); a build without it has none and
// serves plain HTTP only (net/plain/).
//
// Threads: Serve() is called on the server's io thread. MakeCommandTls keeps no state.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "proj/net/ConnectionLimiter.h"

namespace brivak::net {

namespace detail {
struct HttpServerShared;
}

class TlsHandoff {
 public:
  virtual ~TlsHandoff() = default;
  // Takes over an admitted connection whose first bytes (in `received`) begin a TLS handshake:
  // completes the handshake within the server's read deadline, then serves the request as the
  // plain connection would, with HttpRequest::secure set.
  virtual void Serve(const std::shared_ptr<detail::HttpServerShared>& shared, boost::beast::tcp_stream stream,
                     boost::beast::flat_buffer received, ConnectionLimiter::Id id,
                     std::string remoteAddress) = 0;
};

struct CommandTls {
  std::shared_ptr<TlsHandoff> handoff;  // null: this build, or this start, serves plain HTTP only
  std::string fingerprint;              // SHA-256 of the certificate, "AB:CD:..."
  std::string subject;                  // the certificate's common name
  bool made = false;                    // the key pair was made at this start
  std::string note;                     // why an old key pair was replaced
  std::string error;                    // why there is no TLS
};

// The program's own key pair and certificate (`<folder>/<stem>.key`, `.crt`, made at the first
// start, owner-only) in a server context that speaks TLS 1.3 and nothing older. `managerKeys` (the
// DER public keys this locker obeys without a password) are named in the handshake's request for a
// client certificate, so that their managers send no password (common/net/tls/TlsIdentity.h).
CommandTls MakeCommandTls(platform::FileSystem& files, const std::string& folder, const std::string& stem,
                          const std::string& subject, const std::vector<std::string>& managerKeys = {});

}  // namespace brivak::net
