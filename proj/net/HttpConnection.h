// One connection of the command server (internal to HttpCommandServer): read one request within
// the limits and the read deadline, have the handler decide on the pool, wait the reply's delay on
// a timer, write the reply within the write deadline, drain, close. All members are used on the io
// thread only; the pool thread sees the request copy and the shared, immutable server parts.
//
// The connection is a template over its stream: the plain TCP stream (HttpConnection.cpp, which
// also tells TLS from plain HTTP when the server has a TlsHandoff) and the TLS stream (net/tls/,
// Linux only). Each form defines Begin() and FinishSending() beside its instantiation; the rest is
// the same code (HttpConnectionImpl.h).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "proj/net/ConnectionLimiter.h"
#include "proj/net/CommandChannel.h"
#include "proj/net/HttpCommandServer.h"

namespace brivak::net::detail {

// What the server's list of live connections holds, whatever their stream.
class ServerConnection {
 public:
  virtual ~ServerConnection() = default;
  // Closes at once (displaced, or the server stops); completions still pending do nothing.
  virtual void Abort() = 0;
};

// State shared by the server object, its accept loop and its connections.
struct HttpServerShared {
  HttpServerShared(boost::asio::io_context& ioContext, core::RequestHandler& requestHandler, LogSink& logSink,
                   HttpServerOptions serverOptions, boost::asio::thread_pool& handlerPool);

  boost::asio::io_context& io;
  core::RequestHandler& handler;
  LogSink& log;
  const HttpServerOptions options;
  boost::asio::thread_pool& pool;  // valid while !stopped

  // io thread only:
  bool stopped = false;
  boost::asio::ip::tcp::acceptor acceptor;
  boost::asio::steady_timer retryTimer;
  ConnectionLimiter limiter;
  std::size_t refusing = 0;  // refused peers being read away (see HttpServerOptions::maxRefusing)
  std::map<ConnectionLimiter::Id, std::weak_ptr<ServerConnection>> live;
};

template <class Stream>
class BasicHttpConnection : public ServerConnection,
                            public std::enable_shared_from_this<BasicHttpConnection<Stream>> {
 public:
  // `received`: bytes already read from the peer (those that told TLS from plain).
  BasicHttpConnection(std::shared_ptr<HttpServerShared> shared, Stream stream, ConnectionLimiter::Id id,
                      std::string remoteAddress, boost::beast::flat_buffer received = {});

  void Start();
  void Abort() override;

 private:
  // The stream's own parts, defined beside each instantiation.
  void Begin();          // from Start: plain: tell TLS from plain, TLS: the handshake; then ReadRequest
  void FinishSending();  // after the reply: plain: half-close and drain; TLS: close_notify; then Close
  static constexpr bool kSecure = !std::is_same_v<Stream, boost::beast::tcp_stream>;

  void ReadRequest();
  void OnHeader(const boost::system::error_code& ec, std::size_t headerBytes);
  void ReadBody();
  void OnBody(const boost::system::error_code& ec);
  // A read failed: answer a refused request, or just close after an I/O error.
  void OnReadError(const boost::system::error_code& ec);
  void Dispatch();
  void OnReply(core::HttpReply reply);
  void Send(std::string bytes);
  void OnSent(const boost::system::error_code& ec);
  void Drain();
  void Close();
  boost::beast::tcp_stream& Lowest() { return boost::beast::get_lowest_layer(stream_); }

  std::shared_ptr<HttpServerShared> shared_;
  Stream stream_;
  ConnectionLimiter::Id id_;
  std::string remoteAddress_;
  std::string clientKey_;  // TLS: the DER public key of the client's certificate, set by the handshake
  boost::beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  boost::asio::steady_timer delayTimer_;
  std::string out_;
  bool headOnly_ = false;
  bool closed_ = false;
  std::size_t drained_ = 0;
};

using HttpConnection = BasicHttpConnection<boost::beast::tcp_stream>;
template <>
void HttpConnection::Begin();
template <>
void HttpConnection::FinishSending();

}  // namespace brivak::net::detail
