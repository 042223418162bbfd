#include "manager/net/WebServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "manager/core/web/WebInterface.h"
#include "manager/core/web/WebTemplates.h"
#include "unit/managernet/ManagerNetSupport.h"

namespace brivak::manager::net {
namespace {

using namespace std::chrono_literals;
using brivak::nettest::RawClient;
using nettest::IoThread;

// The manager as the web routes see it: a fixed inventory; records the commands sent. Thread-safe.
class FakeManagerPort : public WebManagerPort {
 public:
  struct Sent {
    std::string remoteIP;
    std::string command;
  };
  explicit FakeManagerPort(std::vector<TComputer> computers) : computers_(std::move(computers)) {}

  std::vector<TComputer> Computers() override { return computers_; }
  WebCommandResult SendCommand(const std::string& remoteIP, const std::string& command,
                               const std::string&) override {
    std::lock_guard lock(mutex_);
    sent_.push_back({remoteIP, command});
    return {Outcome::Done, "locked"};
  }
  void StartQuery(const std::string&) override {}
  bool HideUpdate() override { return false; }
  void AddToLog(std::string_view) override {}
  void DebugLine(std::string_view) override {}

  std::vector<Sent> SentCommands() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  const std::vector<TComputer> computers_;
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
};

TComputer Record(std::string name, std::string ip) {
  TComputer c;
  c.ComputerName = std::move(name);
  c.RemoteIP = std::move(ip);
  c.StatusStr = "Unlocked";
  c.UpTime = "60";
  c.IdleTime = "5";
  return c;
}

// "admin:secret" is an Admin, "unlocker:secret" has the Unlock level.
int CheckCredentials(std::string_view user, std::string_view password) {
  if (password != "secret") return -1;
  if (user == "admin") return 2;
  if (user == "unlocker") return 1;
  return -1;
}

const std::string kAdminAuth = "Authorization: Basic YWRtaW46c2VjcmV0\r\n";     // admin:secret
const std::string kUnlockerAuth = "Authorization: Basic dW5sb2NrZXI6c2VjcmV0\r\n";  // unlocker:secret
const std::string kWrongAuth = "Authorization: Basic YWRtaW46d3Jvbmc=\r\n";      // admin:wrong

struct Reply {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
  bool ended = false;
};

Reply ParseReply(const RawClient::Received& received) {
  Reply reply;
  reply.ended = received.ended;
  const auto split = received.bytes.find("\r\n\r\n");
  reply.head = received.bytes.substr(0, split);
  if (split != std::string::npos) reply.body = received.bytes.substr(split + 4);
  if (reply.head.rfind("HTTP/1.1 ", 0) == 0 && reply.head.size() >= 12) reply.status = std::stoi(reply.head.substr(9, 3));
  return reply;
}

// The web interface served on 127.0.0.1 at a free port.
class WebServerTest : public ::testing::Test {
 protected:
  WebServerTest() { AddDefaultTemplates(templates_); }

  void StartServer(WebServer::Handler handler = {}, WebServerOptions options = {}) {
    if (!handler) handler = [this](const WebRequest& request) { return web_.Handle(request); };
    server_ = std::make_unique<WebServer>(io_, std::move(handler), std::move(options));
    const StartResult started = server_->Start(0, "127.0.0.1");
    ASSERT_TRUE(started.ok) << started.error;
    ASSERT_NE(server_->LocalPort(), 0);
    thread_.Run();
  }

  // One request on a fresh connection (closed by the server after the answer).
  Reply Get(const std::string& target, const std::string& extraHeaders = kAdminAuth, const std::string& method = "GET") {
    RawClient client(server_->LocalPort());
    EXPECT_TRUE(client.Send(method + " " + target + " HTTP/1.1\r\nHost: " + Host() + "\r\nConnection: close\r\n" +
                            extraHeaders + "\r\n"));
    return ParseReply(client.ReadAll());
  }

  std::string Host() const { return "127.0.0.1:" + std::to_string(server_->LocalPort()); }

  bool WaitForConnections(std::size_t count, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (server_->OpenConnections() != count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

  FakeManagerPort port_{{Record("PC1", "127.0.0.2"), Record("<b>x</b>", "127.0.0.3")}};
  MemoryTemplateSource templates_;
  WebInterface web_{port_, templates_, CheckCredentials, WebLocalIdentity{"127.0.0.1", "station"}};
  boost::asio::io_context io_;
  IoThread thread_{io_};
  std::unique_ptr<WebServer> server_;  // destroyed before the io thread stops
};

TEST_F(WebServerTest, MissingWrongOrNonAdminLoginGetsTheBasicChallenge) {
  StartServer();
  for (const std::string& auth : {std::string(), kWrongAuth, kUnlockerAuth}) {
    SCOPED_TRACE(auth);
    const Reply reply = Get("/manager", auth);
    EXPECT_EQ(reply.status, 401);
    EXPECT_NE(reply.head.find("\r\nWWW-Authenticate: Basic realm=\"Brivak Mobile Manager\""), std::string::npos)
        << reply.head;
    EXPECT_EQ(reply.body.find("PC1"), std::string::npos);
  }
  const Reply admin = Get("/manager");
  EXPECT_EQ(admin.status, 200);
  EXPECT_NE(admin.head.find("\r\nContent-Type: text/html; charset=UTF-8"), std::string::npos) << admin.head;
  EXPECT_NE(admin.body.find("PC1"), std::string::npos);
}

TEST_F(WebServerTest, NameHoldingMarkupIsEscapedOnTheIndexAndComputerPages) {
  StartServer();
  const Reply index = Get("/manager");
  ASSERT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos) << index.body;
  EXPECT_EQ(index.body.find("<b>x</b>"), std::string::npos) << index.body;

  const Reply page = Get("/view/computer?%3Cb%3Ex%3C%2Fb%3E");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.body.rfind("<!doctype html>", 0), 0u);
  EXPECT_NE(page.body.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find("<b>x</b>"), std::string::npos) << page.body;
}

TEST_F(WebServerTest, CrossSiteCommandIsRefusedAndSameOriginCommandIsSent) {
  StartServer();
  const Reply crossSite = Get("/lock/computer?PC1", kAdminAuth + "Origin: http://attacker.invalid\r\n"
                                                                 "Sec-Fetch-Site: cross-site\r\n");
  EXPECT_EQ(crossSite.status, 403);
  const Reply foreignReferer = Get("/lock/computer?PC1", kAdminAuth + "Referer: http://attacker.invalid/page\r\n");
  EXPECT_EQ(foreignReferer.status, 403);
  EXPECT_TRUE(port_.SentCommands().empty());

  const Reply sameOrigin = Get("/lock/computer?PC1", kAdminAuth + "Origin: http://" + Host() + "\r\n"
                                                                  "Sec-Fetch-Site: same-origin\r\n");
  EXPECT_EQ(sameOrigin.status, 200);
  EXPECT_NE(sameOrigin.body.find("Your lock request has been sent."), std::string::npos);
  const auto sent = port_.SentCommands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].remoteIP, "127.0.0.2");
  EXPECT_EQ(sent[0].command, "lock");
}

TEST_F(WebServerTest, OversizedRequestIsRefusedWithoutReachingTheHandler) {
  std::atomic<int> calls{0};
  WebServerOptions options;
  options.maxHeaderBytes = 2048;
  options.maxBodyBytes = 1024;
  StartServer(
      [&](const WebRequest&) {
        ++calls;
        return WebResponse{};
      },
      options);
  struct Case {
    std::string name;
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {
      {"long target", "GET /manager?" + std::string(4000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n", 431},
      {"long header", "GET /manager HTTP/1.1\r\nHost: h\r\nX-Filler: " + std::string(4000, 'b') + "\r\n\r\n", 431},
      {"long body", "POST /manager HTTP/1.1\r\nHost: h\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'c'), 413},
      {"declared long body", "POST /manager HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999\r\n\r\n", 413},
      {"garbage", "NOT HTTP AT ALL\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(server_->LocalPort());
    client.Send(c.request);
    const Reply reply = ParseReply(client.ReadAll());
    EXPECT_EQ(reply.status, c.status) << reply.head;
    EXPECT_TRUE(reply.ended);
  }
  EXPECT_EQ(calls.load(), 0);
  // The server still serves a request within the limits.
  RawClient client(server_->LocalPort());
  client.Send("GET /x HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(ParseReply(client.ReadAll()).status, 200);
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(WebServerTest, StopClosesIdleAndBusyConnectionsWhileAHandlerRuns) {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, release = false;
  StartServer([&](const WebRequest&) {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait_for(lock, 10s, [&] { return release; });
    WebResponse response;
    response.body = "late";
    return response;
  });
  RawClient idle(server_->LocalPort());
  RawClient busy(server_->LocalPort());
  ASSERT_TRUE(busy.Send("GET /manager HTTP/1.1\r\nHost: h\r\n\r\n"));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return entered; }));
  }
  ASSERT_TRUE(WaitForConnections(2));

  server_->Stop();
  EXPECT_EQ(server_->LocalPort(), 0);
  const auto idleEnd = idle.ReadAll(5s);
  const auto busyEnd = busy.ReadAll(5s);
  EXPECT_TRUE(idleEnd.ended);
  EXPECT_TRUE(idleEnd.bytes.empty());
  EXPECT_TRUE(busyEnd.ended);
  EXPECT_TRUE(busyEnd.bytes.empty());
  EXPECT_TRUE(WaitForConnections(0));

  {
    std::lock_guard lock(mutex);
    release = true;
    changed.notify_all();
  }
  server_.reset();  // waits for the handler to return; its answer is dropped
}

TEST_F(WebServerTest, KeepAliveServesSeveralRequestsAndHeadSendsNoBody) {
  StartServer();
  RawClient client(server_->LocalPort());
  ASSERT_TRUE(client.Send("HEAD /manager HTTP/1.1\r\nHost: " + Host() + "\r\n" + kAdminAuth + "\r\n"));
  std::string headReply;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (headReply.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    const std::string more = client.ReadSome(1, 1s);
    if (more.empty()) break;
    headReply += more;
  }
  headReply += client.ReadSome(1, 200ms);  // a body would follow at once
  ASSERT_EQ(headReply.rfind("HTTP/1.1 200", 0), 0u) << headReply;
  const auto headEnd = headReply.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  EXPECT_EQ(headEnd + 4, headReply.size()) << "a HEAD answer has no body";
  EXPECT_EQ(headReply.find("Content-Length: 0\r\n"), std::string::npos) << headReply;

  ASSERT_TRUE(client.Send("GET /manager HTTP/1.1\r\nHost: " + Host() + "\r\nConnection: close\r\n" + kAdminAuth + "\r\n"));
  const Reply reply = ParseReply(client.ReadAll());
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("PC1"), std::string::npos);
}

TEST_F(WebServerTest, HandlerSeesTheRequestAndItsErrorBecomes500) {
  std::mutex mutex;
  std::vector<WebRequest> seen;
  StartServer([&](const WebRequest& request) -> WebResponse {
    {
      std::lock_guard lock(mutex);
      seen.push_back(request);
    }
    if (request.target == "/fail") throw std::runtime_error("template missing");
    WebResponse response;
    response.status = 404;
    response.headers = {{"X-Test", "yes"}, {"Content-Length", "999"}};
    response.body = "nothing";
    return response;
  });
  const Reply failed = Get("/fail", "Authorization: Basic YWRtaW46c2VjcmV0\r\nOrigin: http://o\r\n");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "template missing");
  const Reply other = Get("/other?PC1", "", "POST");
  EXPECT_EQ(other.status, 404);
  EXPECT_NE(other.head.find("\r\nX-Test: yes"), std::string::npos);
  EXPECT_NE(other.head.find("\r\nContent-Length: 7"), std::string::npos) << "the server frames the body itself";
  EXPECT_EQ(other.body, "nothing");

  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/fail");
  EXPECT_EQ(seen[0].peerAddress, "127.0.0.1");
  EXPECT_EQ(FindHeader(seen[0].headers, "authorization").value_or(""), "Basic YWRtaW46c2VjcmV0");
  EXPECT_EQ(FindHeader(seen[0].headers, "Origin").value_or(""), "http://o");
  EXPECT_EQ(FindHeader(seen[0].headers, "Host").value_or(""), Host());
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].target, "/other?PC1");
}

TEST_F(WebServerTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
  WebServerOptions options;
  options.maxConnections = 2;
  StartServer({}, options);
  RawClient first(server_->LocalPort());
  RawClient second(server_->LocalPort());
  ASSERT_TRUE(WaitForConnections(2));
  RawClient third(server_->LocalPort());
  const Reply refused = ParseReply(third.ReadAll(5s));
  EXPECT_TRUE(refused.ended);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(server_->OpenConnections(), 2u);
  first.Close();
  ASSERT_TRUE(WaitForConnections(1));
  EXPECT_EQ(Get("/manager").status, 200);
}

TEST_F(WebServerTest, IdleConnectionIsClosedAtTheReadDeadline) {
  WebServerOptions options;
  options.readTimeout = 200ms;
  StartServer({}, options);
  RawClient client(server_->LocalPort());
  client.Send("GET /manager HTTP/1.1\r\n");  // never finished
  const auto start = std::chrono::steady_clock::now();
  const auto received = client.ReadAll(5s);
  EXPECT_TRUE(received.ended);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_TRUE(WaitForConnections(0));
}

TEST(WebServerStartTest, StartFailuresGiveTheReason) {
  boost::asio::io_context io;
  auto handler = [](const WebRequest&) { return WebResponse{}; };
  WebServer first(io, handler);
  ASSERT_TRUE(first.Start(0, "127.0.0.1").ok);
  EXPECT_FALSE(first.Start(0, "127.0.0.1").ok);

  WebServer busy(io, handler);
  const StartResult inUse = busy.Start(first.LocalPort(), "127.0.0.1");
  EXPECT_FALSE(inUse.ok);
  EXPECT_NE(inUse.error.find(std::to_string(first.LocalPort())), std::string::npos) << inUse.error;

  WebServer badAddress(io, handler);
  EXPECT_FALSE(badAddress.Start(0, "not-an-address").ok);

  const std::uint16_t port = first.LocalPort();
  first.Stop();
  EXPECT_EQ(first.LocalPort(), 0);
  EXPECT_FALSE(first.Start(0, "127.0.0.1").ok);
  // Stop released the port at once (no io thread runs here): a new server may take it.
  WebServer again(io, handler);
  const StartResult retaken = again.Start(port, "127.0.0.1");
  EXPECT_TRUE(retaken.ok) << retaken.error;
}

}  // namespace
}  // namespace brivak::manager::net
