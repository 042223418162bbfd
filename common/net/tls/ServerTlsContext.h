// A TLS server context for a program's own identity, shared by brivak3's command channel and the
// manager's web server: TLS 1.3 and nothing older, the self-signed key pair of TlsIdentity.h
// (made at the first start, owner-only), no client certificate asked.
//
// Threads: MakeServerTlsContext keeps no state. The context is used by the server's io thread
// only after it is made.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace brivak::net {

struct ServerTlsContext {
  std::shared_ptr<boost::asio::ssl::context> context;  // null when there is no TLS (see error)
  std::string fingerprint;                             // SHA-256 of the certificate, "AB:CD:..."
  std::string subject;                                 // the certificate's common name
  bool made = false;                                   // the key pair was made by this call
  std::string note;                                    // why an old key pair was replaced
  std::string error;                                   // why there is no context
};

// Reads or makes `<folder>/<stem>.key` and `.crt` and puts them in a TLS 1.3 server context.
ServerTlsContext MakeServerTlsContext(platform::FileSystem& files, const std::string& folder,
                                      const std::string& stem, const std::string& subject);

}  // namespace brivak::net
