// The manager's web server with its TLS form: TLS 1.3 and plain HTTP on one port, each request
// marked by how it came, the manager's own certificate shown, and a broken handshake costing no
// more than its connection.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "../net/NetTestSupport.h"
#include "TlsClient.h"
#include "manager/net/WebServer.h"
#include "manager/net/WebServerTls.h"
#include "platform/fake/MemoryFileSystem.h"

namespace brivak::manager::net {
namespace {

using namespace std::chrono_literals;
using brivak::nettest::IoThread;
using brivak::nettest::RawClient;

class WebTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tls_ = MakeWebTls(files_, "/cfg/brivak", "webserver", "STATION");
    ASSERT_TRUE(tls_.handoff) << tls_.error;
    WebServerOptions options;
    options.tls = tls_.handoff;
    server_ = std::make_unique<WebServer>(
        io_,
        [](const WebRequest& request) {
          WebResponse response;
          response.body = std::string(request.secure ? "tls " : "plain ") + request.target;
          return response;
        },
        options);
    const StartResult started = server_->Start(0, "127.0.0.1");
    ASSERT_TRUE(started.ok) << started.error;
    thread_.Run();
  }
  void TearDown() override {
    if (server_) server_->Stop();
    thread_.Stop();
  }
  static std::string Request(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  }

  platform::MemoryFileSystem files_;
  WebTls tls_;
  boost::asio::io_context io_;
  IoThread thread_{io_};
  std::unique_ptr<WebServer> server_;
};

TEST_F(WebTlsTest, OnePortServesTlsAndPlainAndMarksEachRequest) {
  EXPECT_EQ(files_.Mode("/cfg/brivak/webserver.key"), 0600u);
  const tlstest::TlsOutcome secure = tlstest::TlsExchange(server_->LocalPort(), Request("/over-tls"));
  ASSERT_TRUE(secure.error.empty()) << secure.error;
  EXPECT_EQ(secure.version, "TLSv1.3");
  EXPECT_EQ(secure.fingerprint, tls_.fingerprint);
  EXPECT_NE(secure.reply.find("\r\n\r\ntls /over-tls"), std::string::npos) << secure.reply;

  RawClient plain(server_->LocalPort());
  ASSERT_TRUE(plain.Send(Request("/in-clear")));
  const std::string reply = plain.ReadAll().bytes;
  EXPECT_NE(reply.find("\r\n\r\nplain /in-clear"), std::string::npos) << reply;
}

TEST_F(WebTlsTest, AnOlderTlsOrABrokenHelloCostsOnlyItsConnection) {
  const tlstest::TlsOutcome old = tlstest::TlsExchange(server_->LocalPort(), Request("/old"), TLS1_2_VERSION);
  EXPECT_FALSE(old.error.empty());
  EXPECT_EQ(old.reply.find("/old"), std::string::npos);
  {
    RawClient broken(server_->LocalPort());
    // A record that begins as a ClientHello (so it is told to be TLS), then bytes that are none.
    ASSERT_TRUE(broken.Send(std::string("\x16\x03\x01\x00\x40\x01\x00\x00\x3c", 9) + std::string(60, 'x')));
    const RawClient::Received got = broken.ReadAll();
    EXPECT_TRUE(got.ended) << "closed by the server";
    EXPECT_EQ(got.bytes.find("HTTP/1.1"), std::string::npos);
  }
  const tlstest::TlsOutcome after = tlstest::TlsExchange(server_->LocalPort(), Request("/after"));
  EXPECT_NE(after.reply.find("tls /after"), std::string::npos) << after.error;
}

}  // namespace
}  // namespace brivak::manager::net
