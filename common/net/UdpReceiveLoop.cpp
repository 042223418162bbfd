#include "common/net/UdpReceiveLoop.h"

#include <array>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <mutex>

#include "common/Mutex.h"

namespace brivak::net {

using boost::asio::ip::udp;

struct UdpReceiveLoop::State {
  State(boost::asio::io_context& ioContext, Handler h, ErrorHandler e)
      : handler(std::move(h)), onError(std::move(e)), socket(ioContext), retryTimer(ioContext) {}

  // Held while the handler runs; Close takes it to wait for a running handler. Recursive, so
  // that the handler itself may close the loop.
  std::recursive_mutex handlerMutex;
  Handler handler;       // emptied by Close
  ErrorHandler onError;  // emptied by Close
  bool closed = false;   // guarded by handlerMutex and socketMutex (written under both)

  mutable Mutex socketMutex;  // taken after handlerMutex, never before
  udp::socket socket BRIVAK_GUARDED_BY(socketMutex);
  boost::asio::steady_timer retryTimer BRIVAK_GUARDED_BY(socketMutex);

  // io thread only (one receive at a time):
  std::array<char, kMaxDatagram> buffer{};
  udp::endpoint sender;
};

namespace {

using State = UdpReceiveLoop::State;

// Pause after a failed receive, so that a persistent socket error does not spin the loop.
constexpr std::chrono::milliseconds kReceiveRetry{100};
// Datagrams read one after the other without waiting, after one that woke the loop.
constexpr int kBurst = 256;

void Receive(const std::shared_ptr<State>& state);

void OnReceived(const std::shared_ptr<State>& state, const boost::system::error_code& ec, std::size_t n) {
  if (ec) {
    {
      std::lock_guard handlerLock(state->handlerMutex);
      if (state->closed) return;
      if (state->onError) state->onError(ec.message());
    }
    MutexLock socketLock(state->socketMutex);
    if (state->closed) return;
    state->retryTimer.expires_after(kReceiveRetry);
    state->retryTimer.async_wait([state](const boost::system::error_code& waitEc) {
      if (!waitEc) Receive(state);
    });
    return;
  }
  {
    std::lock_guard handlerLock(state->handlerMutex);
    // A burst (thousands of lockers answering one discovery) is read in one go, up to a bound,
    // so that the socket's buffer empties faster than one wake-up per datagram allows.
    for (int more = 0;; ++more) {
      if (state->closed) return;
      if (state->handler) state->handler(std::string_view(state->buffer.data(), n), state->sender);
      if (more == kBurst) break;
      MutexLock socketLock(state->socketMutex);
      if (state->closed || !state->socket.is_open()) return;
      boost::system::error_code readEc;
      n = state->socket.receive_from(boost::asio::buffer(state->buffer), state->sender, 0, readEc);
      if (readEc) break;  // would block (or an error, which the next receive reports)
    }
  }
  Receive(state);
}

void Receive(const std::shared_ptr<State>& state) {
  MutexLock socketLock(state->socketMutex);
  if (state->closed || !state->socket.is_open()) return;
  state->socket.async_receive_from(
      boost::asio::buffer(state->buffer), state->sender,
      [state](const boost::system::error_code& ec, std::size_t n) { OnReceived(state, ec, n); });
}

}  // namespace

UdpReceiveLoop::UdpReceiveLoop(boost::asio::io_context& io, Handler handler, ErrorHandler onError)
    : state_(std::make_shared<State>(io, std::move(handler), std::move(onError))) {}

UdpReceiveLoop::~UdpReceiveLoop() {
  Close();
}

StartResult UdpReceiveLoop::Open(const UdpReceiveOptions& options) {
  const std::string where = options.address + ":" + std::to_string(options.port);
  {
    MutexLock socketLock(state_->socketMutex);
    if (state_->closed) return StartResult::Failed("the UDP socket was closed");
    if (state_->socket.is_open()) return StartResult::Failed("the UDP socket is already open");
    boost::system::error_code ec;
    const auto bindAddress = boost::asio::ip::make_address(options.address, ec);
    if (ec) return StartResult::Failed("invalid UDP address " + options.address);
    const udp::endpoint endpoint(bindAddress, options.port);
    state_->socket.open(endpoint.protocol(), ec);
    if (!ec && options.broadcast) state_->socket.set_option(boost::asio::socket_base::broadcast(true), ec);
    if (!ec && options.receiveBufferBytes > 0) {
      boost::system::error_code ignored;
      state_->socket.set_option(boost::asio::socket_base::receive_buffer_size(options.receiveBufferBytes),
                                ignored);
    }
    if (!ec) state_->socket.non_blocking(true, ec);
    if (!ec) state_->socket.bind(endpoint, ec);
    if (ec) {
      boost::system::error_code ignored;
      state_->socket.close(ignored);
      return StartResult::Failed("cannot bind UDP " + where + ": " + ec.message());
    }
  }
  Receive(state_);
  return StartResult::Ok();
}

void UdpReceiveLoop::Close() {
  Handler dropped;
  ErrorHandler droppedError;
  {
    std::lock_guard handlerLock(state_->handlerMutex);
    MutexLock socketLock(state_->socketMutex);
    state_->closed = true;
    dropped = std::move(state_->handler);
    state_->handler = nullptr;
    droppedError = std::move(state_->onError);
    state_->onError = nullptr;
    boost::system::error_code ignored;
    state_->retryTimer.cancel();
    state_->socket.close(ignored);
  }
  // Destroyed outside the locks: the handler's captures may own things that close other loops.
}

bool UdpReceiveLoop::SendTo(const udp::endpoint& target, std::string_view bytes, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  MutexLock socketLock(state_->socketMutex);
  if (state_->closed || !state_->socket.is_open()) return fail("the UDP socket is not open");
  boost::system::error_code ec;
  const std::size_t sent =
      state_->socket.send_to(boost::asio::buffer(bytes.data(), bytes.size()), target, 0, ec);
  if (ec) return fail(ec.message());
  if (sent != bytes.size()) return fail("datagram cut short");
  return true;
}

std::uint16_t UdpReceiveLoop::LocalPort() const {
  const auto endpoint = LocalEndpoint();
  return endpoint ? endpoint->port() : 0;
}

std::optional<udp::endpoint> UdpReceiveLoop::LocalEndpoint() const {
  MutexLock socketLock(state_->socketMutex);
  boost::system::error_code ec;
  const auto endpoint = state_->socket.local_endpoint(ec);
  if (ec) return std::nullopt;
  return endpoint;
}

}  // namespace brivak::net
