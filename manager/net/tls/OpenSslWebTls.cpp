// The web server's TLS form (OpenSSL): the context of common/net/tls (TLS 1.3 only, the manager's
// own self-signed identity, no client certificate asked) on the same connection code as plain HTTP.
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "common/net/tls/ServerTlsContext.h"
#include "manager/net/WebConnection.h"
#include "manager/net/WebServerTls.h"

namespace brivak::manager::net {

namespace detail {

using WebSslStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using TlsWebConnection = BasicWebConnection<WebSslStream>;

// The handshake, with the bytes that told TLS from plain, within the read deadline set by Start.
template <>
void TlsWebConnection::Begin() {
  stream_.async_handshake(boost::asio::ssl::stream_base::server, buffer_.data(),
                          [self = shared_from_this()](const boost::system::error_code& ec, std::size_t used) {
                            if (self->closed_) return;
                            if (ec) return self->Close();
                            self->buffer_.consume(used);
                            self->ReadRequest();
                          });
}

// The last response is out: say close_notify and wait for the peer's, within the linger time.
template <>
void TlsWebConnection::Linger() {
  Lowest().expires_after(kLingerTime);
  stream_.async_shutdown([self = shared_from_this()](const boost::system::error_code&) { self->Close(); });
}

template class BasicWebConnection<WebSslStream>;

}  // namespace detail

namespace {

class OpenSslWebHandoff : public WebTlsHandoff {
 public:
  explicit OpenSslWebHandoff(std::shared_ptr<boost::asio::ssl::context> context)
      : context_(std::move(context)) {}

  void Serve(const std::shared_ptr<WebServer::State>& state, std::uint64_t key,
             boost::beast::tcp_stream stream, boost::beast::flat_buffer received, std::string peer) override {
    // Small records (a response, close_notify) go out at once rather than after the client's
    // delayed acknowledgement.
    boost::system::error_code ignored;
    stream.socket().set_option(boost::asio::ip::tcp::no_delay(true), ignored);
    auto connection = std::make_shared<detail::TlsWebConnection>(
        state, key, detail::WebSslStream(std::move(stream), *context_), std::move(peer), std::move(received));
    {
      std::lock_guard lock(state->mutex);
      state->connections[key] = connection;
    }
    connection->Start();
  }

 private:
  std::shared_ptr<boost::asio::ssl::context> context_;
};

}  // namespace

WebTls MakeWebTls(platform::FileSystem& files, const std::string& folder, const std::string& stem,
                  const std::string& subject) {
  brivak::net::ServerTlsContext server = brivak::net::MakeServerTlsContext(files, folder, stem, subject);
  WebTls out;
  out.made = server.made;
  out.note = std::move(server.note);
  out.error = std::move(server.error);
  if (!server.context) return out;
  out.handoff = std::make_shared<OpenSslWebHandoff>(std::move(server.context));
  out.fingerprint = std::move(server.fingerprint);
  out.subject = std::move(server.subject);
  return out;
}

}  // namespace brivak::manager::net
