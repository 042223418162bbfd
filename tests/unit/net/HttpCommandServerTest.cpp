#include "proj/net/HttpCommandServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "NetTestSupport.h"

namespace brivak::net {
namespace {

using namespace nettest;
using core::HttpReply;
using core::HttpRequest;
using core::ReplyForm;

// The reply to a request the handler answers with a default reply: status and fixed headers, no
// body, so Content-Length is 0.
const std::string kStatusOnlyOk =
    "HTTP/1.1 200 OK\r\nServer: Brivak3\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

// Port 0 lets the system pick a free port; tests learn it from LocalPort after Start.
HttpServerOptions TestOptions() {
  HttpServerOptions options;
  options.address = "127.0.0.1";
  options.port = 0;
  return options;
}

// A server on 127.0.0.1 with a free port, its io thread, the handler and the log.
class ServerTest : public ::testing::Test {
 protected:
  // The server must be listening, with a known nonzero port, before the io thread runs; a failed
  // ASSERT here ends only this helper, not the test.
  void Start(HttpServerOptions options = TestOptions()) {
    server_ = std::make_unique<HttpCommandServer>(io_, handler_, log_, std::move(options));
    const StartResult started = server_->Start();
    ASSERT_TRUE(started) << started.error;
    port_ = server_->LocalPort();
    ASSERT_NE(port_, 0);
    ioThread_.Run();
  }
  // The io thread is stopped and joined before the server is destroyed, so no completion handler
  // can run against a destroyed server.
  void TearDown() override {
    ioThread_.Stop();
    server_.reset();
  }

  // One request on a fresh connection; the whole reply up to the server's close.
  std::string Exchange(const std::string& request, const std::string& source = "127.0.0.1") {
    // Binding the client to `source` makes that the remote address the server and handler see.
    RawClient client(port_, source);
    EXPECT_TRUE(client.Send(request));
    RawClient::Received r = client.ReadAll();
    EXPECT_TRUE(r.ended) << "the server closes after the reply";
    return r.bytes;
  }

  // Declared before the server and the io thread so it outlives both; the server also holds
  // references to the handler and log declared before it.
  boost::asio::io_context io_;
  ScriptedHandler handler_;
  WaitableLog log_;
  std::unique_ptr<HttpCommandServer> server_;
  // Its work guard keeps io_.run() from returning while the server has nothing pending.
  IoThread ioThread_{io_};
  std::uint16_t port_ = 0;
};

TEST_F(ServerTest, StatusOnlyReplyBytesAndTheRequestTheHandlerSaw) {
  Start();
  // The query string reaches the handler unchanged, as part of the target.
  EXPECT_EQ(Exchange("GET /?s_username=a&s_password=b HTTP/1.1\r\nHost: x\r\n\r\n"), kStatusOnlyOk);
  const auto requests = handler_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/?s_username=a&s_password=b");
  EXPECT_EQ(requests[0].remoteAddress, "127.0.0.1");
  // Connect and disconnect lines may be logged after the client already has its reply, so the test
  // waits for them.
  EXPECT_TRUE(log_.WaitFor("debug:frmBrivak:httpConnect"));
  EXPECT_TRUE(log_.WaitFor("debug:frmBrivak:httpDisconnect"));
}

TEST_F(ServerTest, PageReplyBytesWithoutContentTypeAndHeadWithoutBody) {
  const std::string page = "<HTML><BODY><B>200 unlocking</B></BODY></HTML>\r\n";
  handler_.reply = [&](const HttpRequest&) {
    HttpReply r;
    r.reason = "unlocking";
    r.form = ReplyForm::Page;
    r.body = page;
    return r;
  };
  Start();
  const std::string head =
      "HTTP/1.1 200 unlocking\r\nServer: Brivak3\r\nConnection: close\r\nContent-Length: 48\r\n\r\n";
  // Content-Length 48 is the page's length: 6 + 6 + 3 + 13 + 4 + 7 + 7 characters of markup and
  // text plus the final CRLF.
  EXPECT_EQ(Exchange("GET /unlock HTTP/1.1\r\n\r\n"), head + page);
  // HEAD gets the same head, Content-Length included, but no body.
  EXPECT_EQ(Exchange("HEAD /unlock HTTP/1.1\r\n\r\n"), head);
  EXPECT_EQ(handler_.Requests().at(1).method, "HEAD");
}

TEST_F(ServerTest, DeclaredContentTypeAndNosniff) {
  handler_.reply = [](const HttpRequest&) {
    HttpReply r;
    r.reason = "OK";
    r.form = ReplyForm::Page;
    r.body = "x";
    r.contentType = "text/plain";
    r.nosniff = true;
    return r;
  };
  Start();
  // The request is HTTP/1.0, yet the status line still says HTTP/1.1; Content-Type and the nosniff
  // header appear only because the reply sets them.
  EXPECT_EQ(Exchange("GET / HTTP/1.0\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nServer: Brivak3\r\nConnection: close\r\nContent-Type: text/plain\r\n"
            "X-Content-Type-Options: nosniff\r\nContent-Length: 1\r\n\r\nx");
}

TEST_F(ServerTest, PostFormBodyReachesTheHandler) {
  Start();
  const std::string body = "s_username=bob&s_password=p%26w";
  // The body reaches the handler as sent, still percent-encoded ("p%26w").
  EXPECT_EQ(Exchange("POST /unlock HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n" + body),
            kStatusOnlyOk);
  // A client that waits for "100 Continue" gets it and then its answer.
  RawClient client(port_);
  ASSERT_TRUE(client.Send("POST /unlock HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n"));
  // 25 is the exact length of the interim reply, so the read stops before the client has sent the
  // body.
  EXPECT_EQ(client.ReadSome(25), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(client.Send("a=b"));
  EXPECT_EQ(client.ReadAll().bytes, kStatusOnlyOk);

  const auto requests = handler_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[1].body, "a=b");
}

TEST_F(ServerTest, RefusedRequestsGetTheirStatusAndTheServerGoesOn) {
  Start();
  struct Case {
    const char* name;
    std::string request;
    std::string statusLine;
  };
  // Each case is sent on a fresh connection. The cases are a 9000-character target, 40000 bytes
  // with no line end, one field of over 17000 bytes, 400 fields of about 50 bytes each, and a
  // 70000-byte body.
  const std::vector<Case> cases = {
      {"long request line", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
      {"endless request line", "GET /" + std::string(40000, 'a'), "HTTP/1.1 414 URI Too Long"},
      {"large header", "GET / HTTP/1.1\r\n" + std::string(200, 'X') + ": " + std::string(17000, 'y') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"many fields", "GET / HTTP/1.1\r\n" + [] {
         // Each field is small, so only their number or total size can cause the refusal.
         std::string f;
         for (int i = 0; i < 400; ++i) f += "X-F" + std::to_string(i) + ": " + std::string(40, 'v') + "\r\n";
         return f;
       }() + "\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"large body", "POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n" + std::string(70000, 'b'),
       "HTTP/1.1 413 Payload Too Large"},
      {"garbage", "\x01\x02\x03 nonsense\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"bad field", "GET / HTTP/1.1\r\n: novalue\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"PUT", "PUT / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"unknown method", "FROB / HTTP/1.1\r\n\r\n", "HTTP/1.1 501 Not Implemented"},
  };
  for (const Case& c : cases) {
    const std::string reply = Exchange(c.request);
    // Only the status line is compared; the case name labels any failure.
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.statusLine) << c.name;
    EXPECT_NE(reply.find("Server: Brivak3\r\n"), std::string::npos) << c.name;
  }
  // No refused request reached the handler, and the next line shows the server still serves
  // normally.
  EXPECT_TRUE(handler_.Requests().empty());
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\n\r\n"), kStatusOnlyOk);
}

TEST_F(ServerTest, HugeBodyIsRefusedWithoutBeingRead) {
  Start();
  RawClient client(port_);
  // The declared length alone causes the refusal, since no body bytes follow.
  ASSERT_TRUE(client.Send("POST / HTTP/1.1\r\nContent-Length: 1000000000\r\n\r\n"));
  // The refusal comes although not one byte of the body was sent.
  const std::string reply = client.ReadAll().bytes;
  EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 413 Payload Too Large");
}

TEST_F(ServerTest, HandlerFailureBecomesStatus500WithItsMessage) {
  handler_.reply = [](const HttpRequest&) -> HttpReply { throw std::runtime_error("userlist.dat missing"); };
  Start();
  // The exception message becomes the body: "userlist.dat missing" is 12 + 1 + 7 = 20 bytes.
  EXPECT_EQ(Exchange("GET /getuserlist HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 500 Internal Server Error\r\nServer: Brivak3\r\nConnection: close\r\nContent-Length: 20\r\n\r\n"
            "userlist.dat missing");
  EXPECT_TRUE(log_.WaitFor("debug:frmBrivak:httpException: userlist.dat missing"));
}

// With a 300 ms read deadline, a client that never sends and one that sends a byte at a time are
// both closed, and no request reaches the handler.
TEST_F(ServerTest, ReadDeadlineEndsIdleAndTricklingClients) {
  HttpServerOptions options = TestOptions();
  options.readDeadline = 300ms;
  Start(options);
  RawClient idle(port_);
  RawClient trickling(port_);
  const auto start = Clock::now();
  // A byte every 50 ms does not extend the deadline.
  bool trickleEnded = false;
  while (!trickleEnded && Clock::now() - start < 3s) {
    // The 50 ms ReadAll both paces the bytes and notices the close; a failed send also counts as
    // ended.
    trickleEnded = !trickling.Send("G") || trickling.ReadAll(50ms).ended;
  }
  const auto trickleTime = Clock::now() - start;
  const RawClient::Received idleEnd = idle.ReadAll(3s);
  EXPECT_TRUE(trickleEnded);
  EXPECT_GE(trickleTime, 300ms);
  // The trickle must end after the deadline but well before the 3 s loop limit.
  EXPECT_LT(trickleTime, 2s);
  EXPECT_TRUE(idleEnd.ended);
  EXPECT_EQ(idleEnd.bytes, "");
  EXPECT_TRUE(handler_.Requests().empty());
}

// A 700 ms delay on one reply must not hold up another connection's reply.
TEST_F(ServerTest, DelayHoldsOnlyItsOwnReply) {
  constexpr auto kDelay = 700ms;
  handler_.reply = [&](const HttpRequest& request) {
    HttpReply r;
    r.reason = request.target == "/slow" ? "slow" : "fast";
    if (request.target == "/slow") r.delay = kDelay;
    return r;
  };
  Start();
  RawClient slow(port_);
  const auto start = Clock::now();
  ASSERT_TRUE(slow.Send("GET /slow HTTP/1.1\r\n\r\n"));
  // Handled (and now waiting) before the fast request starts.
  ASSERT_TRUE(handler_.WaitForCount(1));
  const std::string fast = Exchange("GET /fast HTTP/1.1\r\n\r\n");
  const auto fastDone = Clock::now() - start;
  const std::string slowReply = slow.ReadAll().bytes;
  const auto slowDone = Clock::now() - start;
  EXPECT_EQ(fast.substr(0, 17), "HTTP/1.1 200 fast");
  EXPECT_EQ(slowReply.substr(0, 17), "HTTP/1.1 200 slow");
  // The fast reply arrives before the slow delay ends, and the slow one no earlier than 700 ms
  // after it was sent.
  EXPECT_LT(fastDone, kDelay);
  EXPECT_GE(slowDone, kDelay);
}

TEST_F(ServerTest, PerAddressCapRefusesTheFifthButServesOthers) {
  HttpServerOptions options = TestOptions();
  options.isExempt = [](const boost::asio::ip::address& a) { return a.to_string() == "127.0.0.1"; };
  Start(options);
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(std::make_unique<RawClient>(port_, "127.0.0.2"));
  // All four must be admitted before the fifth from the same address arrives, or the order of
  // refusal is not fixed.
  ASSERT_TRUE(log_.WaitFor("debug:frmBrivak:httpConnect", 4));
  const std::string refused = Exchange("GET / HTTP/1.1\r\n\r\n", "127.0.0.2");
  EXPECT_EQ(refused.substr(0, refused.find("\r\n")), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\n\r\n", "127.0.0.3"), kStatusOnlyOk);
  // The exempt address has no per-address cap.
  std::vector<std::unique_ptr<RawClient>> local;
  // Five idle exempt connections exceed the cap of four, yet a sixth is served.
  for (int i = 0; i < 5; ++i) local.push_back(std::make_unique<RawClient>(port_, "127.0.0.1"));
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\n\r\n", "127.0.0.1"), kStatusOnlyOk);
  // Only the two served requests reached the handler; the idle clients sent nothing.
  EXPECT_EQ(handler_.Requests().size(), 2u);
}

// The address filter answers a refused peer at accept: it never takes a slot nor reaches the
// handler, so refused hosts cannot keep an allowed one out.
TEST_F(ServerTest, RefusedAddressesGetTheEmptyOkWithoutTakingASlot) {
  HttpServerOptions options = TestOptions();
  options.isExempt = [](const boost::asio::ip::address&) { return false; };
  options.admits = [](const std::string& remote) { return remote != "127.0.0.9"; };
  Start(options);
  std::vector<std::unique_ptr<RawClient>> refused;
  for (int i = 0; i < 12; ++i) refused.push_back(std::make_unique<RawClient>(port_, "127.0.0.9"));
  for (auto& client : refused) {
    ASSERT_TRUE(client->Send("GET /unlock?s_password=guess HTTP/1.1\r\n\r\n"));
    const RawClient::Received r = client->ReadAll(2s);
    // A refused peer gets the same reply bytes as a plain success, then the connection is closed.
    EXPECT_EQ(r.bytes, kStatusOnlyOk);
    EXPECT_TRUE(r.ended);
  }
  // Ten idle refused peers hold nothing: an allowed one is served.
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 10; ++i) idle.push_back(std::make_unique<RawClient>(port_, "127.0.0.9"));
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\n\r\n", "127.0.0.3"), kStatusOnlyOk);
  // Only the allowed peer's request reached the handler; the filtered ones never did.
  EXPECT_EQ(handler_.Requests().size(), 1u);
  EXPECT_EQ(handler_.Requests()[0].remoteAddress, "127.0.0.3");
}

TEST_F(ServerTest, WholeLoopbackRangeIsExemptByDefault) {
  Start();
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 6; ++i) idle.push_back(std::make_unique<RawClient>(port_, "127.0.0.2"));
  ASSERT_TRUE(log_.WaitFor("debug:frmBrivak:httpConnect", 6));
  EXPECT_EQ(Exchange("GET / HTTP/1.1\r\n\r\n", "127.0.0.2"), kStatusOnlyOk);
}

TEST_F(ServerTest, TenIdleConnectionsNeverKeepTheLocalUnlockWaiting) {
  HttpServerOptions options = TestOptions();
  options.isExempt = [](const boost::asio::ip::address& a) { return a.to_string() == "127.0.0.1"; };
  Start(options);
  std::vector<std::unique_ptr<RawClient>> idle;
  for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    // This gives 4 from .2, 4 from .3 and 2 from .4, stopping at ten.
    for (int i = 0; i < 4 && idle.size() < 10; ++i) idle.push_back(std::make_unique<RawClient>(port_, source));
  }
  ASSERT_EQ(idle.size(), 10u);
  ASSERT_TRUE(log_.WaitFor("debug:frmBrivak:httpConnect", 10));

  // Full: one more from elsewhere is turned away at once.
  const std::string refused = Exchange("GET / HTTP/1.1\r\n\r\n", "127.0.0.5");
  EXPECT_EQ(refused.substr(0, refused.find("\r\n")), "HTTP/1.1 503 Service Unavailable");

  const auto start = Clock::now();
  RawClient unlock(port_, "127.0.0.1");
  // Content-Length 25 is "s_username=a" (12), "&" (1) and "s_password=b" (12).
  ASSERT_TRUE(unlock.Send("POST /unlock HTTP/1.1\r\nContent-Length: 25\r\n\r\ns_username=a&s_password=b"));
  const RawClient::Received reply = unlock.ReadAll(2s);
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_EQ(reply.bytes, kStatusOnlyOk);
  // The oldest waiting connection made room.
  const RawClient::Received displaced = idle.front()->ReadAll(2s);
  EXPECT_TRUE(displaced.ended);
  EXPECT_EQ(displaced.bytes, "");
}

// Non-exempt guesses are held for 30 s each, yet an exempt request must be answered within 2 s by
// displacing one of them.
TEST_F(ServerTest, SlowedDownGuessesNeverKeepTheLocalUnlockWaiting) {
  handler_.reply = [](const HttpRequest& request) {
    HttpReply r;
    r.reason = "incorrect password";
    if (request.remoteAddress != "127.0.0.1") r.delay = 30s;
    return r;
  };
  HttpServerOptions options = TestOptions();
  options.isExempt = [](const boost::asio::ip::address& a) { return a.to_string() == "127.0.0.1"; };
  Start(options);
  std::vector<std::unique_ptr<RawClient>> guessers;
  for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    for (int i = 0; i < 4 && guessers.size() < 10; ++i) {
      guessers.push_back(std::make_unique<RawClient>(port_, source));
      ASSERT_TRUE(guessers.back()->Send("GET /query?s_password=guess HTTP/1.1\r\n\r\n"));
    }
  }
  // All ten guesses must be in the handler before the local client tries.
  ASSERT_TRUE(handler_.WaitForCount(10));

  // The last reply may still be on its way from the handler to its delay: until it gets there the
  // server is full of busy connections and turns the newcomer away. Try again within the deadline.
  const auto start = Clock::now();
  std::string reply;
  do {
    RawClient unlock(port_, "127.0.0.1");
    ASSERT_TRUE(unlock.Send("GET /unlock HTTP/1.1\r\n\r\n"));
    reply = unlock.ReadAll(2s).bytes;
  } while (reply.starts_with("HTTP/1.1 503") && Clock::now() - start < 2s);
  EXPECT_LT(Clock::now() - start, 2s);
  // The local request has no delay, so its reply comes straight from the handler.
  EXPECT_EQ(reply.substr(0, 31), "HTTP/1.1 200 incorrect password");
}

// A second server on a port already in use fails with a readable error, leaves no port, and logs
// the failure once.
TEST_F(ServerTest, BusyPortIsReportedAndNothingListens) {
  HttpCommandServer first(io_, handler_, log_, TestOptions());
  ASSERT_TRUE(first.Start());
  HttpServerOptions options = TestOptions();
  options.port = first.LocalPort();
  HttpCommandServer second(io_, handler_, log_, options);
  const StartResult result = second.Start();
  EXPECT_FALSE(result);
  EXPECT_NE(result.error.find("cannot bind 127.0.0.1:" + std::to_string(options.port)), std::string::npos)
      << result.error;
  EXPECT_EQ(second.LocalPort(), 0);
  EXPECT_EQ(log_.Count("debug:frmBrivak:httpListenException"), 1u);
  // A retry fails the same way while the first server still holds the port.
  EXPECT_FALSE(second.Start()) << "still busy";

  HttpServerOptions bad = TestOptions();
  bad.address = "not-an-address";
  HttpCommandServer third(io_, handler_, log_, bad);
  EXPECT_FALSE(third.Start());
  // Calling Start again on a server that is already listening also fails.
  EXPECT_FALSE(first.Start()) << "already listening";
}

}  // namespace
}  // namespace brivak::net
