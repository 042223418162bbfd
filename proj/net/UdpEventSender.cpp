/*
 * Queues event datagrams on the io_context from any calling thread. Send reads the master's
 * address: a dotted IPv4 literal is posted straight to SendOnIoThread, a host name is posted to
 * ResolveAndSend, and anything else is traced and dropped. ResolveAndSend looks up an IPv4 address
 * and then calls SendOnIoThread. Every posted task and completion handler holds its own shared_ptr
 * to State, so the socket, resolver and datagram bytes outlive the sender until the last handler
 * has run. The destructor sets `stopped`, and pending handlers check it first so they do nothing
 * after that.
 */
#include "proj/net/UdpEventSender.h"

#include <atomic>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <exception>

#include "proj/net/AddressText.h"

namespace brivak::net {

using boost::asio::ip::udp;

struct UdpEventSender::State {
  State(boost::asio::io_context& ioContext, LogSink& logSink, UdpEventSenderOptions senderOptions)
      : io(ioContext), log(logSink), options(senderOptions), socket(ioContext), resolver(ioContext) {}

  boost::asio::io_context& io;
  LogSink& log;
  const UdpEventSenderOptions options;
  // Set only by the destructor; every posted task and completion handler reads it first, so work
  // queued before destruction ends without sending or tracing.
  std::atomic<bool> stopped{false};
  udp::socket socket;  // io thread only; opened on first use
  udp::resolver resolver;  // io thread only: a master named by its host name
};

namespace {

// Letters, digits, hyphens and dots, not all digits and dots: a name for the resolver.
bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  bool letter = false;
  for (const char c : text) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alpha && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
    letter = letter || alpha;
  }
  return letter;
}

void SendOnIoThread(const std::shared_ptr<UdpEventSender::State>& state, const udp::endpoint& target,
                    const std::shared_ptr<std::string>& bytes) {
  if (state->stopped) return;
  boost::system::error_code ec;
  // The socket is opened as IPv4 by the first datagram that needs it and stays open for later
  // ones. If opening fails, this datagram is dropped and the next one tries again.
  if (!state->socket.is_open()) {
    state->socket.open(udp::v4(), ec);
    if (ec) {
      state->log.Debug("UDP SEND failed: " + ec.message());
      return;
    }
  }
  // The completion handler captures `bytes`, which keeps the buffer alive until the asynchronous
  // send has finished with it.
  state->socket.async_send_to(boost::asio::buffer(*bytes), target,
                              [state, bytes](const boost::system::error_code& sendEc, std::size_t) {
                                // Once stopped, the errors caused by the destructor closing the
                                // socket are not traced.
                                if (sendEc && !state->stopped) state->log.Debug("UDP SEND failed: " + sendEc.message());
                              });
}

// A master named by its host name: resolved (IPv4) each time, so that a changed address is followed;
// a name that cannot be resolved is said on the console, and the datagram is dropped.
void ResolveAndSend(const std::shared_ptr<UdpEventSender::State>& state, const std::string& host,
                    const std::shared_ptr<std::string>& bytes) {
  if (state->stopped) return;
  // The port is passed as the service text, so port 8778 is passed as "8778". Each event resolves
  // the name again.
  state->resolver.async_resolve(
      udp::v4(), host, std::to_string(state->options.port),
      [state, host, bytes](const boost::system::error_code& ec, const udp::resolver::results_type& results) {
        if (state->stopped) return;
        if (ec || results.empty()) {
          state->log.Mem("The master station \"" + host + "\" cannot be found (" +
                         (ec ? ec.message() : std::string("no IPv4 address")) + "); the event was not sent.");
          return;
        }
        // Only the first IPv4 result is used.
        SendOnIoThread(state, results.begin()->endpoint(), bytes);
      });
}

}  // namespace

UdpEventSender::UdpEventSender(boost::asio::io_context& io, LogSink& log, UdpEventSenderOptions options)
    : state_(std::make_shared<State>(io, log, options)) {}

UdpEventSender::~UdpEventSender() {
  // `stopped` is set before the socket is closed and the resolver cancelled, so the aborted
  // operations complete into handlers that return at once.
  state_->stopped = true;
  boost::system::error_code ignored;
  state_->socket.close(ignored);
  state_->resolver.cancel();
}

void UdpEventSender::Send(std::string_view masterIP, std::string datagram) noexcept {
  try {
    const auto address = ParseDottedIPv4(masterIP);
    auto bytes = std::make_shared<std::string>(std::move(datagram));
    if (!address && IsHostName(masterIP)) {
      boost::asio::post(state_->io, [state = state_, host = std::string(masterIP), bytes] {
        ResolveAndSend(state, host, bytes);
      });
      return;
    }
    if (!address || address->is_unspecified()) {
      state_->log.Debug("UDP SEND skipped, MasterIP is not an IPv4 address or a host name: \"" +
                        std::string(masterIP) + "\"");
      return;
    }
    const udp::endpoint target(*address, state_->options.port);
    boost::asio::post(state_->io, [state = state_, target, bytes] { SendOnIoThread(state, target, bytes); });
  } catch (const std::exception& e) {
    try {
      state_->log.Debug(std::string("UDP SEND failed: ") + e.what());
    } catch (...) {
    }
  }
}

}  // namespace brivak::net
