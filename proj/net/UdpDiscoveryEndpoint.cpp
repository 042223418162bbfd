#include "proj/net/UdpDiscoveryEndpoint.h"

#include <exception>

#include "common/net/UdpReceiveLoop.h"
#include "proj/core/remote/RemoteRequest.h"
#include "proj/net/AddressText.h"

namespace brivak::net {

using boost::asio::ip::udp;

struct UdpDiscoveryEndpoint::State {
  State(LogSink& logSink, std::function<std::string()> localIP, UdpDiscoveryOptions endpointOptions)
      : log(logSink), theLocalIP(std::move(localIP)), options(std::move(endpointOptions)) {}

  // Io thread (the loop's handler): the answer to one datagram.
  void Answer(std::string_view bytes, const udp::endpoint& sender);

  LogSink& log;
  const std::function<std::string()> theLocalIP;
  const UdpDiscoveryOptions options;
  std::unique_ptr<UdpReceiveLoop> loop;  // set by Start, closed by Stop
};

void UdpDiscoveryEndpoint::State::Answer(std::string_view bytes, const udp::endpoint& sender) {
  const std::string text(bytes);
  const std::string senderText = RemoteAddressText(sender.address());
  log.Debug("UDP: Received \"" + text + "\" from " + senderText + " on port " +
            std::to_string(sender.port()));
  if (text.find("/query?") == std::string::npos) return;
  // A failure here leaves this datagram unanswered; the endpoint keeps listening.
  try {
    const std::string localIP = theLocalIP ? theLocalIP() : std::string();
    log.Mem("Query accepted, replying to " + senderText);
    const auto bound = loop->LocalEndpoint();
    log.Debug("binding ip: " + (bound ? RemoteAddressText(bound->address()) : std::string()) +
              " / local ip " + localIP);
    const std::optional<std::string> answer = core::DiscoveryAnswer(text, localIP);
    if (!answer) return;
    std::string error;
    if (!loop->SendTo(sender, *answer, &error)) log.Debug("UDP: answer not sent: " + error);
  } catch (const std::exception& e) {
    log.Debug(std::string("UDP: query not answered: ") + e.what());
  }
}

UdpDiscoveryEndpoint::UdpDiscoveryEndpoint(boost::asio::io_context& io, LogSink& log,
                                           std::function<std::string()> theLocalIP,
                                           UdpDiscoveryOptions options)
    : io_(io), state_(std::make_shared<State>(log, std::move(theLocalIP), std::move(options))) {}

UdpDiscoveryEndpoint::~UdpDiscoveryEndpoint() { Stop(); }

StartResult UdpDiscoveryEndpoint::Start() {
  State& state = *state_;
  if (state.loop) return StartResult::Failed("the discovery endpoint is already bound");
  // The handler holds the state weakly: the loop it belongs to is owned by that state.
  std::weak_ptr<State> weak = state_;
  auto loop = std::make_unique<UdpReceiveLoop>(
      io_,
      [weak](std::string_view bytes, const udp::endpoint& sender) {
        if (const auto s = weak.lock()) s->Answer(bytes, sender);
      },
      [weak](const std::string& message) {
        if (const auto s = weak.lock()) s->log.Debug("UDP: receive failed: " + message);
      });
  UdpReceiveOptions options;
  options.address = state.options.address;
  options.port = state.options.port;
  // Set before it receives: the handler answers through it.
  state.loop = std::move(loop);
  const StartResult opened = state.loop->Open(options);
  if (!opened) state.loop.reset();  // nothing was received: a later Start may try again
  return opened;
}

void UdpDiscoveryEndpoint::Stop() {
  if (state_->loop) state_->loop->Close();
}

std::uint16_t UdpDiscoveryEndpoint::LocalPort() const {
  return state_->loop ? state_->loop->LocalPort() : 0;
}

}  // namespace brivak::net
