/*
 * Builds a server TLS context from the identity that LoadOrMakeIdentity reads or makes. The made
 * and note fields are copied even on failure. The context is then limited to TLS 1.3 and given the
 * certificate and key, and it is returned with the fingerprint and subject only when every step
 * succeeds.
 */
#include "common/net/tls/ServerTlsContext.h"

#include <openssl/ssl.h>

#include "common/net/tls/TlsIdentity.h"

namespace brivak::net {

ServerTlsContext MakeServerTlsContext(platform::FileSystem& files, const std::string& folder,
                                      const std::string& stem, const std::string& subject) {
  ServerTlsContext out;
  const IdentityResult identity = LoadOrMakeIdentity(files, folder, stem, subject);
  out.made = identity.made;
  out.note = identity.note;
  if (!identity.ok) {
    out.error = identity.error;
    return out;
  }
  auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
  // The asio tls_server method also allows older versions, so the minimum is set on the native
  // SSL_CTX.
  if (SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_3_VERSION) != 1) {
    out.error = "this OpenSSL has no TLS 1.3";
    return out;
  }
  context->set_options(boost::asio::ssl::context::no_compression | boost::asio::ssl::context::single_dh_use);
  boost::system::error_code ec;
  context->use_certificate_chain(boost::asio::buffer(identity.identity.certificatePem), ec);
  // The key is loaded only after the certificate chain succeeds, so ec holds the first failure.
  if (!ec)
    context->use_private_key(boost::asio::buffer(identity.identity.privateKeyPem),
                             boost::asio::ssl::context::pem, ec);
  if (ec) {
    out.error = "cannot use the key pair: " + ec.message();
    return out;
  }
  out.context = std::move(context);
  out.fingerprint = identity.identity.fingerprint;
  out.subject = identity.identity.subject;
  return out;
}

}  // namespace brivak::net
