// The web server's TLS form, behind a seam of its own: the server tells a TLS ClientHello from a
// plain HTTP request on each new connection and hands the TLS ones to a WebTlsHandoff, which serves
// the same requests over TLS 1.3 with the manager's own key pair (WebRequest::secure set). The
// Linux build makes one with OpenSSL (net/tls/); a build without it has none and serves plain HTTP
// only (net/plain/).
//
// Threads: Serve is called on the server's io thread. MakeWebTls keeps no state.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "manager/net/WebServer.h"
#include "platform/FileSystem.h"

namespace brivak::manager::net {

class WebTlsHandoff {
 public:
  virtual ~WebTlsHandoff() = default;
  // Takes over an open connection (registered under `key`) whose first bytes, in `received`, begin
  // a TLS handshake: completes it within the server's read deadline, then serves its requests.
  virtual void Serve(const std::shared_ptr<WebServer::State>& state, std::uint64_t key,
                     boost::beast::tcp_stream stream, boost::beast::flat_buffer received,
                     std::string peer) = 0;
};

struct WebTls {
  std::shared_ptr<WebTlsHandoff> handoff;  // null: this build, or this start, serves plain HTTP only
  std::string fingerprint;                 // SHA-256 of the certificate, "AB:CD:..."
  std::string subject;                     // the certificate's common name
  bool made = false;                       // the key pair was made now
  std::string note;                        // why an old key pair was replaced
  std::string error;                       // why there is no TLS
};

// The manager's own key pair and self-signed certificate (`<folder>/<stem>.key`, `.crt`, made at
// the first start, owner-only) in a server context that speaks TLS 1.3 and nothing older.
WebTls MakeWebTls(platform::FileSystem& files, const std::string& folder, const std::string& stem,
                  const std::string& subject);

}  // namespace brivak::manager::net
