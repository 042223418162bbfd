/*
 * Wraps a UDP receive loop: the constructor adapts the caller's handler to receive the sender's
 * address as text and its port, Start binds the configured address and port, and Stop closes the
 * loop.
 */
#include "manager/net/EventListener.h"

namespace brivak::manager::net {

EventListener::EventListener(boost::asio::io_context& io, std::uint16_t port, Handler handler,
                             std::string bindAddress)
    : port_(port),
      bindAddress_(std::move(bindAddress)),
      loop_(io, [handler = std::move(handler)](std::string_view bytes,
                                               const boost::asio::ip::udp::endpoint& sender) {
        // With an empty handler, datagrams are read and dropped.
        if (handler) handler(bytes, sender.address().to_string(), sender.port());
      }) {}

EventListener::~EventListener() { Stop(); }

StartResult EventListener::Start() {
  brivak::net::UdpReceiveOptions options;
  options.address = bindAddress_;
  options.port = port_;
  return loop_.Open(options);
}

void EventListener::Stop() { loop_.Close(); }

}  // namespace brivak::manager::net
