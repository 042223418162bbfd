// The command channel's TLS form (OpenSSL): TLS 1.3 only, the program's own self-signed identity.
// A client certificate is asked for but not required, and no authority vouches for it: the handshake
// proves that the client holds its key, and the command handler decides whether that key is a
// manager's (managerkeys.pem).
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "common/net/tls/ServerTlsContext.h"
#include "common/net/tls/TlsIdentity.h"
#include "proj/net/CommandChannel.h"
#include "proj/net/HttpConnectionImpl.h"

namespace brivak::net {

namespace detail {

using SslStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using TlsConnection = BasicHttpConnection<SslStream>;

// The handshake, with the bytes that told TLS from plain, within the read deadline set by Start.
// The DER public key of the certificate the client showed; empty when it showed none.
std::string ClientKey(SSL* ssl) {
  X509* peer = SSL_get0_peer_certificate(ssl);
  EVP_PKEY* key = peer ? X509_get0_pubkey(peer) : nullptr;
  if (!key) return {};
  unsigned char* der = nullptr;
  const int size = i2d_PUBKEY(key, &der);
  std::string out = size > 0 ? std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(size)) : "";
  OPENSSL_free(der);
  return out;
}

template <>
void TlsConnection::Begin() {
  stream_.async_handshake(boost::asio::ssl::stream_base::server, buffer_.data(),
                          [self = shared_from_this()](const boost::system::error_code& ec, std::size_t used) {
                            if (self->closed_) return;
                            if (ec) {
                              if (!IsQuietEnd(ec)) {
                                self->shared_->log.Debug("frmBrivak:httpException: TLS handshake with " +
                                                         self->remoteAddress_ + ": " + ec.message());
                              }
                              self->Close();
                              return;
                            }
                            self->buffer_.consume(used);
                            self->clientKey_ = ClientKey(self->stream_.native_handle());
                            self->ReadRequest();
                          });
}

// The reply is out: say close_notify and wait for the peer's (bounded by the drain deadline).
template <>
void TlsConnection::FinishSending() {
  stream_.async_shutdown([self = shared_from_this()](const boost::system::error_code&) { self->Close(); });
}

template class BasicHttpConnection<SslStream>;

}  // namespace detail

namespace {

class OpenSslHandoff : public TlsHandoff {
 public:
  explicit OpenSslHandoff(std::shared_ptr<boost::asio::ssl::context> context)
      : context_(std::move(context)) {}

  void Serve(const std::shared_ptr<detail::HttpServerShared>& shared, boost::beast::tcp_stream stream,
             boost::beast::flat_buffer received, ConnectionLimiter::Id id,
             std::string remoteAddress) override {
    // The reply and the close_notify after it are small records: without this the second waits
    // for the client's delayed acknowledgement.
    boost::system::error_code ignored;
    stream.socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    auto connection =
        std::make_shared<detail::TlsConnection>(shared, detail::SslStream(std::move(stream), *context_), id,
                                                std::move(remoteAddress), std::move(received));
    shared->live[id] = connection;
    connection->Start();
  }

 private:
  std::shared_ptr<boost::asio::ssl::context> context_;
};

}  // namespace

CommandTls MakeCommandTls(platform::FileSystem& files, const std::string& folder, const std::string& stem,
                          const std::string& subject, const std::vector<std::string>& managerKeys) {
  ServerTlsContext server = MakeServerTlsContext(files, folder, stem, subject);
  CommandTls out;
  out.made = server.made;
  out.note = std::move(server.note);
  out.error = std::move(server.error);
  if (!server.context) return out;
  // The command channel asks for a client certificate, without needing one: any certificate the
  // client shows is taken (a self-signed one is the rule), and the handler decides what its key is
  // worth. The manager's web server asks for none (a browser would prompt for one).
  SSL_CTX* native = server.context->native_handle();
  SSL_CTX_set_verify(native, SSL_VERIFY_PEER, [](int, X509_STORE_CTX*) { return 1; });
  // Each manager key this locker obeys is named in the request for a certificate: its manager then
  // leaves the password out of what it sends.
  if (!managerKeys.empty()) {
    STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
    for (const std::string& key : managerKeys) {
      X509_NAME* name = X509_NAME_new();
      const std::string id = ManagerKeyId(key);
      const auto* organization = reinterpret_cast<const unsigned char*>(kManagerKeyOrganization);
      const auto* common = reinterpret_cast<const unsigned char*>(id.c_str());
      if (names && name &&
          X509_NAME_add_entry_by_NID(name, NID_organizationName, MBSTRING_UTF8, organization, -1, -1, 0) &&
          X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8, common, -1, -1, 0) &&
          sk_X509_NAME_push(names, name) > 0) {
        continue;
      }
      X509_NAME_free(name);
    }
    if (names) SSL_CTX_set0_CA_list(native, names);  // the context owns the list from here
  }
  static constexpr unsigned char kSessionContext[] = "brivak3";
  SSL_CTX_set_session_id_context(native, kSessionContext, sizeof kSessionContext - 1);
  out.handoff = std::make_shared<OpenSslHandoff>(std::move(server.context));
  out.fingerprint = std::move(server.fingerprint);
  out.subject = std::move(server.subject);
  return out;
}

}  // namespace brivak::net
