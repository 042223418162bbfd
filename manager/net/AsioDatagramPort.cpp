/*
 * Adapts the shared UDP receive loop to the DatagramPort interface. The constructor wraps the
 * caller's Receiver in the loop's callback and turns the sender's endpoint into text. Send checks
 * the target before handing it to the loop and records the reason for any failure for LastError.
 */
#include "manager/net/AsioDatagramPort.h"

#include "manager/core/inventory/Ipv4Text.h"

namespace brivak::manager::net {

AsioDatagramPort::AsioDatagramPort(boost::asio::io_context& io, Receiver receiver,
                                   DatagramPortOptions options)
    : options_(std::move(options)),
      loop_(io, [receiver = std::move(receiver)](std::string_view bytes,
                                                 const boost::asio::ip::udp::endpoint& sender) {
        // If the receiver is empty, arriving datagrams are dropped.
        if (receiver) receiver(sender.address().to_string(), sender.port(), bytes);
      }) {}

// Close runs first, so the receiver cannot run while the members are destroyed.
AsioDatagramPort::~AsioDatagramPort() { Close(); }

StartResult AsioDatagramPort::Open() {
  brivak::net::UdpReceiveOptions options;
  options.address = options_.bindAddress;
  options.port = options_.bindPort;
  options.broadcast = options_.broadcast;
  // Thousands of lockers answer a discovery at once: room for their datagrams while the io thread
  // catches up.
  options.receiveBufferBytes = 4 * 1024 * 1024;
  return loop_.Open(options);
}

void AsioDatagramPort::Close() { loop_.Close(); }

bool AsioDatagramPort::Send(const std::string& address, int port, std::string_view bytes) {
  std::string error;
  bool sent = false;
  // Only a dotted IPv4 address is accepted; host names fail here.
  const std::optional<std::uint32_t> target = ParseDottedIPv4(address);
  if (!target) {
    error = "not an IPv4 address: " + address;
  } else if (port <= 0 || port > 65535) {
    error = "not a port: " + std::to_string(port);
  } else {
    const boost::asio::ip::udp::endpoint endpoint(boost::asio::ip::address_v4(*target),
                                                  static_cast<std::uint16_t>(port));
    sent = loop_.SendTo(endpoint, bytes, &error);
  }
  // Every Send overwrites the last error under the mutex, and a success clears it, so LastError
  // describes only the latest call.
  std::lock_guard lock(errorMutex_);
  lastError_ = sent ? std::string() : error;
  return sent;
}

std::string AsioDatagramPort::LastError() const {
  std::lock_guard lock(errorMutex_);
  return lastError_;
}

}  // namespace brivak::manager::net
