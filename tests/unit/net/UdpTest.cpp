/*
 * Tests the UDP discovery endpoint and the event sender on loopback, each against a UdpPeer, with
 * an IoThread running the shared io_context. DiscoveryTest builds the endpoint on port 0 with a
 * callback that reads a mutex-guarded local IP, so a test body can change that IP while the io
 * thread answers. Start binds, reads back the port the system chose, and only then runs the io
 * thread. Results are checked from the replies the peer receives and from lines awaited in the
 * WaitableLog.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "NetTestSupport.h"
#include "proj/net/UdpDiscoveryEndpoint.h"
#include "proj/net/UdpEventSender.h"

namespace brivak::net {
namespace {

using namespace nettest;

class DiscoveryTest : public ::testing::Test {
 protected:
  void Start() {
    UdpDiscoveryOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    // The callback runs on the io thread while the test body may call SetLocalIP, hence the lock;
    // port 0 is replaced by a free port, which LocalPort reports after Start.
    endpoint_ = std::make_unique<UdpDiscoveryEndpoint>(
        io_, log_,
        [this] {
          std::lock_guard lock(mutex_);
          return localIP_;
        },
        options);
    const StartResult started = endpoint_->Start();
    ASSERT_TRUE(started) << started.error;
    port_ = endpoint_->LocalPort();
    ASSERT_NE(port_, 0);
    ioThread_.Run();
  }
  void TearDown() override {
    // The io thread is stopped before the endpoint is destroyed, so no handler runs on a destroyed
    // endpoint.
    ioThread_.Stop();
    endpoint_.reset();
  }
  void SetLocalIP(std::string ip) {
    std::lock_guard lock(mutex_);
    localIP_ = std::move(ip);
  }

  std::mutex mutex_;
  std::string localIP_ = "7.1.2.3";
  boost::asio::io_context io_;
  WaitableLog log_;
  std::unique_ptr<UdpDiscoveryEndpoint> endpoint_;
  IoThread ioThread_{io_};
  std::uint16_t port_ = 0;
};

TEST_F(DiscoveryTest, QueryIsAnsweredWithOneByteToTheSendersPort) {
  Start();
  UdpPeer manager;
  manager.SendTo(port_, "/query?sendto=127.0.9.9");
  const auto answer = manager.Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->bytes, "7");
  EXPECT_EQ(answer->fromPort, port_);
  EXPECT_FALSE(manager.Pending());
  const std::string from = "127.0.0.1";
  EXPECT_TRUE(log_.WaitFor("debug:UDP: Received \"/query?sendto=127.0.9.9\" from " + from + " on port " +
                           std::to_string(manager.Port())));
  EXPECT_TRUE(log_.WaitFor("mem:Query accepted, replying to 127.0.0.1"));
  EXPECT_TRUE(log_.WaitFor("debug:binding ip: 127.0.0.1 / local ip 7.1.2.3"));
}

TEST_F(DiscoveryTest, OnlyDatagramsAskingQueryAreAnswered) {
  Start();
  UdpPeer manager;
  // Ignored datagrams first; the endpoint handles datagrams in order, so when the answer to the
  // last one arrives, any answer to the earlier ones would have come before it.
  manager.SendTo(port_, "hello");
  // Case matters and the "?" is needed: neither this nor the next datagram is answered.
  manager.SendTo(port_, "/QUERY?sendto=x");
  manager.SendTo(port_, "/query");
  // With an empty local IP the query is still accepted and logged, but no byte is sent; the count
  // of two acceptances and Pending being false confirm it. The wait that follows keeps the next
  // SetLocalIP from racing the callback for this query.
  SetLocalIP("");
  manager.SendTo(port_, "/query?no local address");
  ASSERT_TRUE(log_.WaitFor("mem:Query accepted, replying to 127.0.0.1"));
  SetLocalIP("9.8.7.6");
  // "/query?" anywhere in the text counts; the reply byte "9" follows the new local IP.
  manager.SendTo(port_, "text before /query? and after");
  const auto answer = manager.Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->bytes, "9");
  EXPECT_FALSE(manager.Pending());
  EXPECT_EQ(log_.Count("mem:Query accepted, replying to 127.0.0.1"), 2u);
  EXPECT_EQ(log_.Count("debug:UDP: Received \"hello\" from 127.0.0.1 on port " + std::to_string(manager.Port())), 1u);
}

TEST_F(DiscoveryTest, LongDatagramIsCutAndTheEndpointGoesOn) {
  Start();
  UdpPeer manager;
  // The first datagram is cut to kMaxDatagram bytes, which drops its trailing "/query?", so only
  // the second datagram is answered; the log holds exactly the kept x's.
  manager.SendTo(port_, std::string(UdpDiscoveryEndpoint::kMaxDatagram, 'x') + "/query?");
  manager.SendTo(port_, "/query?");
  const auto answer = manager.Receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->bytes, "7");
  EXPECT_FALSE(manager.Pending()) << "the cut datagram lost its /query?";
  EXPECT_EQ(log_.Count("debug:UDP: Received \"" + std::string(UdpDiscoveryEndpoint::kMaxDatagram, 'x') +
                       "\" from 127.0.0.1 on port " + std::to_string(manager.Port())),
            1u);
}

TEST(Discovery, BusyPortIsReported) {
  boost::asio::io_context io;
  WaitableLog log;
  UdpDiscoveryOptions options;
  options.address = "127.0.0.1";
  options.port = 0;
  UdpDiscoveryEndpoint first(io, log, [] { return std::string("1.2.3.4"); }, options);
  ASSERT_TRUE(first.Start());
  // The second endpoint asks for the port the first holds; binding fails and the error names
  // address and port. No io thread is needed because only binding is tested.
  options.port = first.LocalPort();
  UdpDiscoveryEndpoint second(io, log, [] { return std::string("1.2.3.4"); }, options);
  const StartResult result = second.Start();
  EXPECT_FALSE(result);
  EXPECT_NE(result.error.find("cannot bind UDP 127.0.0.1:" + std::to_string(options.port)), std::string::npos)
      << result.error;
}

class EventSenderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ioThread_.Stop();
    sender_.reset();
  }
  void Start() {
    UdpEventSenderOptions options;
    // The sender aims at the station's port; each Send names the master address.
    options.port = station_.Port();
    sender_ = std::make_unique<UdpEventSender>(io_, log_, options);
    ioThread_.Run();
  }

  UdpPeer station_;
  boost::asio::io_context io_;
  WaitableLog log_;
  std::unique_ptr<UdpEventSender> sender_;
  IoThread ioThread_{io_};
};

TEST_F(EventSenderTest, DeliversTheDatagramToTheMasterStation) {
  Start();
  sender_->Send("127.0.0.1", "/se:Incorrect password entered");
  sender_->Send("127.0.0.1", "/pe:");
  const auto first = station_.Receive();
  const auto second = station_.Receive();
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->bytes, "/se:Incorrect password entered");
  EXPECT_EQ(second->bytes, "/pe:");
}

TEST_F(EventSenderTest, InvalidMasterIPSendsNothing) {
  Start();
  for (const char* bad :
       {"", "127.0.0.1 ", "127.1", "::1", "0.0.0.0", "127.0.0.1:8778", "host_name", "a b"}) {
    sender_->Send(bad, "/se:bad");
    EXPECT_TRUE(log_.WaitFor("debug:UDP SEND skipped, MasterIP is not an IPv4 address or a host name: \"" +
                             std::string(bad) + "\""))
        << bad;
  }
  sender_->Send("127.0.0.1", "/se:good");
  const auto received = station_.Receive();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->bytes, "/se:good");
  EXPECT_FALSE(station_.Pending());
}

// A master named by its host name gets the datagram at the name's IPv4 address ("localhost" comes
// from the hosts file: no query leaves the machine).
TEST_F(EventSenderTest, AHostNameMasterIsResolved) {
  Start();
  sender_->Send("localhost", "/se:by name");
  const auto received = station_.Receive();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->bytes, "/se:by name");
}

}  // namespace
}  // namespace brivak::net
