/*
 * Tests the locker's TLS identity files and its command server. LoadOrMakeIdentity, run against an
 * in-memory file system, makes a key pair with owner-only modes on first start and reads it back
 * on later starts. It makes a new pair when the stored one is spoiled. The fixture starts an
 * HttpCommandServer on a free loopback port with the handoff from MakeCommandTls and runs its
 * io_context on a thread. Each test then connects with a TLS client or a raw socket and checks
 * which requests the scripted handler received.
 */
#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <future>
#include <memory>
#include <string>

#include "../net/NetTestSupport.h"
#include "TlsClient.h"
#include "common/net/tls/TlsIdentity.h"
#include "platform/fake/MemoryFileSystem.h"
#include "proj/net/CommandChannel.h"
#include "proj/net/HttpCommandServer.h"

namespace brivak::net {
namespace {

using namespace nettest;
using tlstest::TlsExchange;

// Identity files are this folder plus the name argument and an extension, as in
// "/data/tls/brivak3.key".
constexpr const char* kFolder = "/data/tls";

TEST(TlsIdentityTest, FirstStartMakesAnOwnerOnlyKeyPairThatLaterStartsReadBack) {
  platform::MemoryFileSystem files;
  const IdentityResult first = LoadOrMakeIdentity(files, kFolder, "brivak3", "DESK-7");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_TRUE(first.made);
  EXPECT_EQ(first.identity.subject, "DESK-7");
  // The folder is 0700 and both files 0600, so only the owner can read them.
  EXPECT_EQ(files.Mode(kFolder), 0700u);
  EXPECT_EQ(files.Mode("/data/tls/brivak3.key"), 0600u);
  EXPECT_EQ(files.Mode("/data/tls/brivak3.crt"), 0600u);
  // Two hex digits per byte with one separator between bytes: 32 bytes give 32*3-1 = 95
  // characters.
  EXPECT_EQ(first.identity.fingerprint.size(), 32u * 3 - 1);
  EXPECT_EQ(PemFingerprint(first.identity.certificatePem), first.identity.fingerprint);

  // A valid pair already exists, so it is read back and the new subject argument is ignored; the
  // subject stays "DESK-7".
  const IdentityResult again = LoadOrMakeIdentity(files, kFolder, "brivak3", "OTHER-NAME");
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_FALSE(again.made);
  EXPECT_EQ(again.identity.fingerprint, first.identity.fingerprint);
  EXPECT_EQ(again.identity.subject, "DESK-7");
}

// A key that others could read, or a certificate that is not the key's, is no identity to keep.
TEST(TlsIdentityTest, AnExposedKeyOrAForeignCertificateIsReplaced) {
  // Each case spoils the stored pair in one way after a first start.
  struct Case {
    const char* name;
    void (*spoil)(platform::MemoryFileSystem&);
  };
  const Case cases[] = {
      {"key readable by others",
       [](platform::MemoryFileSystem& f) { f.SetMode("/data/tls/brivak3.key", 0644); }},
      {"foreign certificate",
       [](platform::MemoryFileSystem& f) {
         // MakeIdentity("x") makes an unrelated pair, so its certificate does not belong to the
         // stored key.
         f.ReplaceFile("/data/tls/brivak3.crt", MakeIdentity("x").identity.certificatePem);
       }},
      {"certificate missing", [](platform::MemoryFileSystem& f) { f.RemoveFile("/data/tls/brivak3.crt"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MemoryFileSystem files;
    const IdentityResult first = LoadOrMakeIdentity(files, kFolder, "brivak3", "DESK-7");
    ASSERT_TRUE(first.ok);
    c.spoil(files);
    // A spoiled pair must be replaced: a new pair is made with a note saying why, the key is back
    // at 0600, and a further load reads the new pair back unchanged.
    const IdentityResult next = LoadOrMakeIdentity(files, kFolder, "brivak3", "DESK-7");
    ASSERT_TRUE(next.ok) << next.error;
    EXPECT_TRUE(next.made);
    EXPECT_FALSE(next.note.empty());
    EXPECT_NE(next.identity.fingerprint, first.identity.fingerprint);
    EXPECT_EQ(files.Mode("/data/tls/brivak3.key"), 0600u);
    EXPECT_EQ(LoadOrMakeIdentity(files, kFolder, "brivak3", "DESK-7").identity.fingerprint,
              next.identity.fingerprint);
  }
}

class TlsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null handoff means the identity could not be loaded or made; the reason is in error.
    tls_ = MakeCommandTls(files_, kFolder, "brivak3", "DESK-7");
    ASSERT_TRUE(tls_.handoff) << tls_.error;
    HttpServerOptions options;
    options.address = "127.0.0.1";
    // Port 0 lets the system pick a free port; LocalPort reads back the bound one.
    options.port = 0;
    options.tls = tls_.handoff;
    server_ = std::make_unique<HttpCommandServer>(io_, handler_, log_, std::move(options));
    ASSERT_TRUE(server_->Start());
    port_ = server_->LocalPort();
    // From here on io_ runs on its own thread, so server calls from the test thread must be posted
    // to it.
    ioThread_.Run();
  }
  void TearDown() override {
    // The io thread stops before the server is destroyed, so no handler runs on a dying server.
    ioThread_.Stop();
    server_.reset();
  }

  platform::MemoryFileSystem files_;
  CommandTls tls_;
  boost::asio::io_context io_;
  ScriptedHandler handler_;
  WaitableLog log_;
  std::unique_ptr<HttpCommandServer> server_;
  // Declared after io_ because it is built from it.
  IoThread ioThread_{io_};
  std::uint16_t port_ = 0;
};

TEST_F(TlsServerTest, ServesTls13AndPlainHttpOnTheSamePortAndTellsTheHandlerWhich) {
  // The password in the query travels only inside TLS, and the handler must see the target
  // unchanged.
  const auto secure = TlsExchange(port_, "GET /query?s_password=x HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(secure.handshake) << secure.error;
  EXPECT_EQ(secure.version, "TLSv1.3");
  EXPECT_EQ(secure.fingerprint, tls_.fingerprint);
  // rfind with position 0 is a starts-with check.
  EXPECT_EQ(secure.reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << secure.reply;

  RawClient plain(port_);
  ASSERT_TRUE(plain.Send("GET /query HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(plain.ReadAll().bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);

  // Requests are recorded in arrival order: the TLS one first, the plain one second.
  const auto requests = handler_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/query?s_password=x");
  EXPECT_TRUE(requests[0].secure);
  EXPECT_EQ(requests[0].remoteAddress, "127.0.0.1");
  EXPECT_EQ(requests[1].target, "/query");
  EXPECT_FALSE(requests[1].secure);
}

TEST_F(TlsServerTest, OlderTlsAndABrokenHandshakeReachNoHandler) {
  // A client capped at TLS 1.2 fails the handshake.
  const auto old = TlsExchange(port_, "GET /query HTTP/1.1\r\n\r\n", TLS1_2_VERSION);
  EXPECT_FALSE(old.handshake);

  RawClient junk(port_);
  // A handshake record header followed by nonsense.
  ASSERT_TRUE(junk.Send(std::string("\x16\x03\x01\x00\x05hello", 10)));
  // The server closes the connection instead of passing anything on.
  EXPECT_TRUE(junk.ReadAll().ended);
  EXPECT_TRUE(handler_.Requests().empty());

  // The server goes on serving.
  EXPECT_TRUE(TlsExchange(port_, "GET / HTTP/1.1\r\n\r\n").handshake);
}

// A connection that has begun a handshake and is still telling TLS from plain is one the server
// closes when it stops.
TEST_F(TlsServerTest, AHalfSentHandshakeIsClosedWhenTheServerStops) {
  RawClient stalled(port_);
  // Only the opening bytes of a handshake are sent, so the connection stays open and undecided.
  ASSERT_TRUE(stalled.Send(std::string("\x16\x03\x01", 3)));
  // Stop runs on the io thread (the server's contract while one runs its io_context).
  std::promise<void> stopped;
  // The promise makes the test thread wait until Stop has run on the io thread.
  boost::asio::post(io_, [this, &stopped] {
    server_->Stop();
    stopped.set_value();
  });
  stopped.get_future().wait();
  // Reading to the end shows the server closed the stalled connection.
  EXPECT_TRUE(stalled.ReadAll().ended);
}

}  // namespace
}  // namespace brivak::net
