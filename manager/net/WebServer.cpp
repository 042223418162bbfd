#include "manager/net/WebServer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <vector>

#include "manager/net/WebConnection.h"
#include "manager/net/WebServerTls.h"

namespace brivak::manager::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace detail {

// Without a TLS handoff the server speaks plain HTTP only and reads the request at once. With one,
// it first reads the few bytes that tell a TLS ClientHello from an HTTP request line (within the
// read deadline set by Start) and hands a TLS connection over, with those bytes, under the same key.
template <>
void PlainWebConnection::Begin() {
  if (!state_->options.tls) return ReadRequest();
  beast::async_detect_ssl(
      stream_, buffer_, [self = shared_from_this()](const beast::error_code& ec, bool isTls) {
        if (self->closed_) return;
        if (ec) return self->Close();
        if (!isTls) return self->ReadRequest();
        if (self->state_->stopped) return self->Close();
        self->handedOver_ = true;
        self->closed_ = true;
        self->state_->options.tls->Serve(self->state_, self->key_, std::move(self->stream_),
                                         std::move(self->buffer_), self->peer_);
      });
}

// The last response is out: send FIN, then read and drop what the client still sends until it
// closes, for a bounded time and amount.
template <>
void PlainWebConnection::Linger() {
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream_.expires_after(kLingerTime);
  DrainSome();
}

template class BasicWebConnection<beast::tcp_stream>;

}  // namespace detail

namespace {

using State = WebServer::State;
using detail::PlainWebConnection;

// Pause after a failed accept.
constexpr std::chrono::milliseconds kAcceptRetry{100};

constexpr std::string_view kBusyReply =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

void Accept(const std::shared_ptr<State>& state);

void OnAccepted(const std::shared_ptr<State>& state, const beast::error_code& ec, tcp::socket socket) {
  if (state->stopped) return;
  if (ec) {
    if (ec == asio::error::operation_aborted) return;
    state->Status("Web server: accept failed: " + ec.message());
    // Out of descriptors and similar: try again after a pause rather than give up the listening
    // socket or spin.
    state->acceptRetry.expires_after(kAcceptRetry);
    state->acceptRetry.async_wait([state](const beast::error_code&) { Accept(state); });
    return;
  }
  beast::error_code endpointEc;
  const tcp::endpoint remote = socket.remote_endpoint(endpointEc);
  const std::string peer = endpointEc ? std::string() : remote.address().to_string();
  std::shared_ptr<PlainWebConnection> connection;
  {
    std::lock_guard lock(state->mutex);
    if (state->connections.size() >= state->options.maxConnections) {
      socket.non_blocking(true, endpointEc);
      socket.write_some(asio::buffer(kBusyReply.data(), kBusyReply.size()), endpointEc);
      socket.close(endpointEc);
    } else {
      const std::uint64_t key = state->nextConnection++;
      connection =
          std::make_shared<PlainWebConnection>(state, key, beast::tcp_stream(std::move(socket)), peer);
      state->connections.emplace(key, connection);
    }
  }
  if (connection) {
    connection->Start();
  } else {
    state->Status("Web server: refused connection from " + peer + ": too many connections");
  }
  Accept(state);
}

void Accept(const std::shared_ptr<State>& state) {
  std::lock_guard lock(state->mutex);
  if (state->stopped || !state->acceptor.is_open()) return;
  state->acceptor.async_accept([state](const beast::error_code& ec, tcp::socket socket) {
    OnAccepted(state, ec, std::move(socket));
  });
}

}  // namespace

WebServer::WebServer(asio::io_context& io, Handler handler, WebServerOptions options)
    : state_(std::make_shared<State>(io, std::move(handler), std::move(options))) {}

WebServer::~WebServer() {
  Stop();
  // Handlers already running finish here; queued ones see the stop and return at once.
  state_->workers.join();
}

StartResult WebServer::Start(std::uint16_t port, const std::string& bindAddress) {
  const std::string where = bindAddress + ":" + std::to_string(port);
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped) return StartResult::Failed("the web server was stopped");
    if (state_->started) return StartResult::Failed("the web server is already running");
    beast::error_code ec;
    const auto address = asio::ip::make_address_v4(bindAddress, ec);
    if (ec) return StartResult::Failed("invalid web server address " + bindAddress);
    const tcp::endpoint endpoint(address, port);
    auto& acceptor = state_->acceptor;
    acceptor.open(tcp::v4(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      beast::error_code ignored;
      acceptor.close(ignored);
      return StartResult::Failed("cannot listen on TCP " + where + ": " + ec.message());
    }
    state_->started = true;
  }
  Accept(state_);
  return StartResult::Ok();
}

void WebServer::Stop() {
  std::vector<std::weak_ptr<detail::WebConnectionBase>> open;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    beast::error_code ignored;
    state_->acceptor.close(ignored);
    for (auto& entry : state_->connections) open.push_back(entry.second);
  }
  // Sockets belong to the io thread: they are closed there (at once when called on it).
  asio::dispatch(state_->io, [open = std::move(open)] {
    for (const auto& weak : open) {
      if (auto connection = weak.lock()) connection->Close();
    }
  });
}

std::uint16_t WebServer::LocalPort() const {
  std::lock_guard lock(state_->mutex);
  beast::error_code ec;
  const auto endpoint = state_->acceptor.local_endpoint(ec);
  return ec || !state_->acceptor.is_open() ? 0 : endpoint.port();
}

std::size_t WebServer::OpenConnections() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections.size();
}

}  // namespace brivak::manager::net
