#include "proj/net/HttpConnection.h"

#include <boost/beast/core/detect_ssl.hpp>

#include "proj/net/HttpConnectionImpl.h"

namespace brivak::net::detail {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

bool IsQuietEnd(const boost::system::error_code& ec) {
  return ec == boost::asio::error::operation_aborted || ec == boost::asio::error::eof ||
         ec == http::error::end_of_stream || ec == boost::asio::error::connection_reset ||
         ec == boost::asio::error::broken_pipe;
}

core::HttpReply FailureReply(const std::string& message) {
  core::HttpReply reply;
  reply.status = 500;
  reply.reason = "Internal Server Error";
  reply.form = core::ReplyForm::Page;
  reply.body = message;
  return reply;
}

HttpServerShared::HttpServerShared(boost::asio::io_context& ioContext, core::RequestHandler& requestHandler,
                                   LogSink& logSink, HttpServerOptions serverOptions,
                                   boost::asio::thread_pool& handlerPool)
    : io(ioContext),
      handler(requestHandler),
      log(logSink),
      options(std::move(serverOptions)),
      pool(handlerPool),
      acceptor(ioContext),
      retryTimer(ioContext),
      limiter(options.maxConnections, options.perAddress) {}

// Without a TLS handoff the server speaks plain HTTP only and reads the request at once. With one,
// it first reads the few bytes that tell a TLS ClientHello from an HTTP request line (within the
// same read deadline) and hands a TLS connection over, with those bytes, under the same admission.
template <>
void HttpConnection::Begin() {
  if (!shared_->options.tls) {
    ReadRequest();
    return;
  }
  boost::beast::async_detect_ssl(
      stream_, buffer_, [self = shared_from_this()](const boost::system::error_code& ec, bool isTls) {
        if (self->closed_) return;
        if (ec) {
          self->OnReadError(ec);
          return;
        }
        if (!isTls) {
          self->ReadRequest();
          return;
        }
        if (self->shared_->stopped) {
          self->Close();
          return;
        }
        // The admission (limiter id, `live` entry) passes to the TLS connection.
        self->closed_ = true;
        self->delayTimer_.cancel();
        self->shared_->options.tls->Serve(self->shared_, std::move(self->stream_), std::move(self->buffer_),
                                          self->id_, self->remoteAddress_);
      });
}

// The reply is out: stop sending and read what the client still sends (bounded) before closing, so
// that the client sees the reply rather than a reset.
template <>
void HttpConnection::FinishSending() {
  boost::system::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  Drain();
}

template class BasicHttpConnection<boost::beast::tcp_stream>;

}  // namespace brivak::net::detail
