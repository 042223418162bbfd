// The command channel's TLS form (OpenSSL): TLS 1.3 only, the program's own self-signed identity,
// no client certificate asked.
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "common/net/tls/ServerTlsContext.h"
#include "proj/net/CommandChannel.h"
#include "proj/net/HttpConnectionImpl.h"

namespace brivak::net {

namespace detail {

using SslStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
using TlsConnection = BasicHttpConnection<SslStream>;

// The handshake, with the bytes that told TLS from plain, within the read deadline set by Start.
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
                          const std::string& subject) {
  ServerTlsContext server = MakeServerTlsContext(files, folder, stem, subject);
  CommandTls out;
  out.made = server.made;
  out.note = std::move(server.note);
  out.error = std::move(server.error);
  if (!server.context) return out;
  out.handoff = std::make_shared<OpenSslHandoff>(std::move(server.context));
  out.fingerprint = std::move(server.fingerprint);
  out.subject = std::move(server.subject);
  return out;
}

}  // namespace brivak::net
