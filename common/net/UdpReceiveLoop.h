// The one UDP receive loop of both programs: a bound socket that keeps receiving on the caller's
// io_context and hands every datagram to a handler (the locker's discovery endpoint on 8777; the
// manager's discovery socket and its event listener on 8778).
//
// Threads: the io_context is run by exactly one thread; the handler runs there. Open, Close,
// SendTo, LocalPort and LocalEndpoint may be called from any thread (the socket is guarded by a
// mutex), the handler included. Once Close returns, the handler is not running and never runs
// again (when Close is called from inside the handler: once the handler returns). The handler
// must not block on a thread that calls Close. The io_context must outlive this object.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/StartResult.h"

namespace brivak::net {

struct UdpReceiveOptions {
  std::string address = "0.0.0.0";  // an IPv4 or IPv6 literal
  std::uint16_t port = 0;           // 0: any free port
  bool broadcast = false;           // SO_BROADCAST
  // Room in the kernel for a burst of datagrams while the io thread catches up (0: the system's
  // default; the kernel may grant less, which is no error).
  int receiveBufferBytes = 0;
};

class UdpReceiveLoop {
 public:
  // Datagrams longer than this are cut to it.
  static constexpr std::size_t kMaxDatagram = 8192;
  using Handler = std::function<void(std::string_view bytes, const boost::asio::ip::udp::endpoint& sender)>;
  // A failed receive (the loop retries after a short pause); io thread.
  using ErrorHandler = std::function<void(const std::string& message)>;

  UdpReceiveLoop(boost::asio::io_context& io, Handler handler, ErrorHandler onError = {});
  ~UdpReceiveLoop();
  UdpReceiveLoop(const UdpReceiveLoop&) = delete;
  UdpReceiveLoop& operator=(const UdpReceiveLoop&) = delete;

  // Binds (no address sharing: a second socket on a port in use fails here, with the reason) and
  // starts receiving. A closed loop may not be opened again.
  StartResult Open(const UdpReceiveOptions& options);
  void Close();
  // One datagram; false (and the reason in `error`) when the socket is not open or the send
  // failed. Never blocks: a full send buffer is a failure.
  bool SendTo(const boost::asio::ip::udp::endpoint& target, std::string_view bytes,
              std::string* error = nullptr);
  // The bound port (0 when not open) and endpoint (nullopt when not open).
  std::uint16_t LocalPort() const;
  std::optional<boost::asio::ip::udp::endpoint> LocalEndpoint() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace brivak::net
