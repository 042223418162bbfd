#include "manager/core/web/ConsoleInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "manager/core/web/ConsoleHttp.h"
#include "manager/core/web/ConsoleSessions.h"
#include "platform/fake/FakeClock.h"

namespace brivak::manager {
namespace {

using std::chrono::milliseconds;

// Distinct bytes on every call, like a real source.
RandomBytes CountingRandom() {
  auto counter = std::make_shared<int>(0);
  return [counter](std::size_t count) {
    std::string bytes(count, '\0');
    ++*counter;
    for (std::size_t i = 0; i < count; ++i)
      bytes[i] = static_cast<char>((*counter * 31 + static_cast<int>(i)) & 0xff);
    return bytes;
  };
}

TEST(ConsoleSessions, IdleSessionsEndAndUseKeepsThemAlive) {
  platform::FakeClock clock;
  ConsoleSessions sessions(clock, CountingRandom(), {milliseconds(1000), 8});
  const ConsoleSession a = sessions.Open("admin", "pw");
  EXPECT_EQ(a.id.size(), 64u);
  EXPECT_NE(a.id, a.token);
  clock.Advance(900);
  ASSERT_TRUE(sessions.Use(a.id));  // used: its idle time starts again
  clock.Advance(900);
  EXPECT_TRUE(sessions.Alive(a.id));
  const auto used = sessions.Use(a.id);
  ASSERT_TRUE(used);
  EXPECT_EQ(used->password, "pw");
  clock.Advance(1000);
  EXPECT_FALSE(sessions.Alive(a.id));
  EXPECT_FALSE(sessions.Use(a.id));
  EXPECT_EQ(sessions.Count(), 0u);
}

TEST(ConsoleSessions, EndAndTheBoundOnSessions) {
  platform::FakeClock clock;
  ConsoleSessions sessions(clock, CountingRandom(), {milliseconds(100000), 2});
  const ConsoleSession a = sessions.Open("a", "1");
  clock.Advance(1);
  const ConsoleSession b = sessions.Open("b", "2");
  clock.Advance(1);
  ASSERT_TRUE(sessions.Use(a.id));  // b is now the least recently used
  const ConsoleSession c = sessions.Open("c", "3");
  EXPECT_TRUE(sessions.Use(a.id));
  EXPECT_FALSE(sessions.Use(b.id));
  EXPECT_TRUE(sessions.Use(c.id));
  sessions.End(c.id);
  EXPECT_FALSE(sessions.Use(c.id));
  EXPECT_FALSE(sessions.Use(""));
}

TEST(ConsoleSessions, NoSessionWithoutRandomBytes) {
  platform::FakeClock clock;
  ConsoleSessions sessions(clock, [](std::size_t) { return std::string(); }, {});
  EXPECT_THROW(sessions.Open("a", "b"), std::runtime_error);
}

TEST(SignInThrottle, FailuresBeyondTheFreeOnesCloseTheAddressForAGrowingWait) {
  platform::FakeClock clock;
  BackoffSignInThrottle throttle(clock, {3, milliseconds(1000), milliseconds(4000), milliseconds(60000), 16});
  // Wait after each failure of one address: three free, then 1 s, 2 s, 4 s, 4 s.
  const std::vector<long> expected = {0, 0, 0, 1000, 2000, 4000, 4000};
  for (long wait : expected) {
    throttle.RecordFailure("127.0.0.1");
    EXPECT_EQ(throttle.Wait("127.0.0.1").count(), wait);
  }
  EXPECT_EQ(throttle.Wait("127.0.0.2").count(), 0);  // another address is not affected
  clock.Advance(1500);
  EXPECT_EQ(throttle.Wait("127.0.0.1").count(), 2500);
  throttle.RecordSuccess("127.0.0.1");
  EXPECT_EQ(throttle.Wait("127.0.0.1").count(), 0);
  for (int i = 0; i < 4; ++i) throttle.RecordFailure("127.0.0.3");
  clock.Advance(60000);  // quiet long enough: starts afresh
  EXPECT_EQ(throttle.Wait("127.0.0.3").count(), 0);
  throttle.RecordFailure("127.0.0.3");
  EXPECT_EQ(throttle.Wait("127.0.0.3").count(), 0);
}

TEST(ConsoleHttp, CookiesFormsHostsAndJson) {
  EXPECT_EQ(CookieValue("a=1; brivak_console=abc ; b=2", "brivak_console"), "abc");
  EXPECT_EQ(CookieValue("xbrivak_console=abc", "brivak_console"), std::nullopt);
  EXPECT_EQ(FormValues("id=1&command=lock&id=22&x", "id"), (std::vector<std::string>{"1", "22"}));
  EXPECT_EQ(FormValue("password=a+b%26c%3D&user=x", "password"), "a b&c=");
  EXPECT_EQ(FormValue("password=%zz%4", "password"), "%zz%4");
  EXPECT_EQ(FormValue("user=x", "password"), std::nullopt);

  const std::vector<std::string> allowed = {"127.0.0.1", "localhost", "[::1]", "Station-7", ""};
  struct Case {
    const char* host;
    bool allowed;
  };
  for (const Case& c : {Case{"127.0.0.1:888", true}, Case{"LOCALHOST", true}, Case{"[::1]:888", true},
                        Case{"station-7:888", true}, Case{"attacker.example:888", false}, Case{"", false},
                        Case{"127.0.0.1.attacker.example", false}, Case{":888", false}}) {
    EXPECT_EQ(HostAllowed(c.host, allowed), c.allowed) << c.host;
  }
  EXPECT_EQ(JsonString("a\"b\\c\n\x01</script>"), "\"a\\\"b\\\\c\\n\\u0001\\u003c/script>\"");
}

// The console's view of the manager. Thread-safe.
class FakeConsolePort : public ConsolePort {
 public:
  struct Sent {
    std::vector<std::string> addresses;
    std::string command;
    std::string user;
    std::string password;
  };
  std::vector<TComputer> Computers() override { return computers; }
  std::vector<WebCommandResult> SendCommands(const std::vector<std::string>& addresses,
                                             const std::string& command, const std::string&,
                                             const Credentials& credentials) override {
    std::lock_guard lock(mutex);
    sent.push_back({addresses, command, credentials.username, credentials.password});
    std::vector<WebCommandResult> results;
    for (const std::string& address : addresses) {
      results.push_back(address == "127.0.0.3"
                            ? WebCommandResult{Outcome::Refused, "cant lock, not authenticated"}
                            : WebCommandResult{Outcome::Done, "locked"});
    }
    return results;
  }
  void AddToLog(std::string_view text) override {
    std::lock_guard lock(mutex);
    log.emplace_back(text);
  }
  std::optional<HttpLookupResult> Fetch(const std::string&, const CommandCall&, const Credentials&) override {
    return std::nullopt;
  }
  std::string Discover() override { return "Discovery started."; }
  std::string WakeOnLan(const std::string& mac) override { return "Trying to wake-up remote host: " + mac; }
  UserListStore& MasterUserList() override { return master; }
  std::string StartWalk(const std::string&, const std::string&) override { return {}; }
  WalkProgress Walk() override { return {}; }
  void StopWalk() override {}
  TmanagerSettings CurrentSettings() override { return settings; }
  bool SaveAndApplySettings(const TmanagerSettings& s, std::string_view) override {
    settings = s;
    return true;
  }
  std::vector<PinView> Pins() override { return pins; }
  bool AcceptChangedKey(const std::string& address, const std::string& shown) override {
    for (PinView& pin : pins) {
      if (pin.address != address || pin.changed.empty() || pin.changed != shown) continue;
      pin.fingerprint = pin.changed;
      pin.changed.clear();
      return true;
    }
    return false;
  }
  std::vector<PinView> pins;
  TmanagerSettings settings;
  MemoryUserListStore master;
  std::mutex mutex;
  std::vector<TComputer> computers;
  std::vector<Sent> sent;
  std::vector<std::string> log;
};

class RecordingSink : public WebStreamSink {
 public:
  bool Send(std::string text) override {
    texts.push_back(std::move(text));
    return open;
  }
  void Close() override { closed = true; }
  std::vector<std::string> texts;
  bool open = true;
  bool closed = false;
};

class ConsoleInterfaceTest : public ::testing::Test {
 protected:
  ConsoleInterfaceTest()
      : sessions_(clock_, CountingRandom(), {milliseconds(60000), 8}),
        throttle_(clock_, {}),
        console_(port_, files_, Check, sessions_, throttle_, ConsoleOptions{}) {
    files_.Set("signin.html", "<form>%MESSAGE%</form>");
    files_.Set("console.html", "<main>console</main>");
    files_.Set("console.js", "'use strict';");
    TComputer a;
    a.ComputerName = "PC1";
    a.RemoteIP = "127.0.0.2";
    a.StatusStr = "Locked";
    a.id = 7;
    TComputer b = a;
    b.ComputerName = "PC2";
    b.RemoteIP = "127.0.0.3";
    b.id = 9;
    port_.computers = {a, b};
  }

  static int Check(std::string_view user, std::string_view password) {
    if (password != "pw") return -1;
    return user == "admin" ? 2 : user == "unlocker" ? 1 : -2;
  }

  static WebRequest Request(std::string method, std::string target, WebHeaders headers = {},
                            std::string body = {}) {
    WebRequest request;
    request.method = std::move(method);
    request.target = std::move(target);
    request.headers = std::move(headers);
    request.headers.emplace_back("Host", "127.0.0.1:888");
    request.peerAddress = "127.0.0.1";
    request.body = std::move(body);
    return request;
  }

  // Signs in as `user`; returns the cookie header value, empty when refused.
  std::string SignIn(const std::string& user, const std::string& password) {
    const WebResponse response =
        console_.Handle(Request("POST", "/console/signin", {}, "user=" + user + "&password=" + password));
    const auto cookie = FindHeader(response.headers, "Set-Cookie");
    if (response.status != 303 || !cookie) return {};
    return std::string(cookie->substr(0, cookie->find(';')));
  }

  std::string Token(const std::string& cookie) {
    const WebResponse session = console_.Handle(Request("GET", "/console/api/session", {{"Cookie", cookie}}));
    const std::size_t at = session.body.find("\"token\":\"");
    return at == std::string::npos ? std::string() : session.body.substr(at + 9, 64);
  }

  platform::FakeClock clock_;
  FakeConsolePort port_;
  MemoryTemplateSource files_;
  ConsoleSessions sessions_;
  BackoffSignInThrottle throttle_;
  ConsoleInterface console_;
};

TEST_F(ConsoleInterfaceTest, WithoutASessionTheConsoleIsTheSignInPageAndTheDataIsRefused) {
  const WebResponse page = console_.Handle(Request("GET", "/console/"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<form></form>");
  EXPECT_FALSE(FindHeader(page.headers, "WWW-Authenticate"));
  EXPECT_EQ(console_.Handle(Request("GET", "/console/api/computers")).status, 401);
  EXPECT_EQ(console_.Handle(Request("GET", "/console/api/events")).status, 401);
  EXPECT_EQ(console_.Handle(Request("GET", "/console/console.js")).status, 200);  // holds no data
  EXPECT_EQ(console_.Handle(Request("GET", "/console/../userlist.dat")).status, 401);
  EXPECT_EQ(console_.Handle(Request("GET", "/console")).status, 303);
}

TEST_F(ConsoleInterfaceTest, OnlyAnAdminSignsInAndTheCookieIsStrict) {
  EXPECT_EQ(SignIn("unlocker", "pw"), "");
  EXPECT_EQ(SignIn("admin", "wrong"), "");
  const WebResponse refused =
      console_.Handle(Request("POST", "/console/signin", {}, "user=admin&password=wrong"));
  EXPECT_EQ(refused.status, 401);
  EXPECT_NE(refused.body.find("role=\"alert\""), std::string::npos);

  const WebResponse accepted =
      console_.Handle(Request("POST", "/console/signin", {}, "user=admin&password=pw"));
  ASSERT_EQ(accepted.status, 303);
  const std::string cookie(FindHeader(accepted.headers, "Set-Cookie").value_or(""));
  EXPECT_NE(cookie.find("; Path=/console; HttpOnly; SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find("Secure"), std::string::npos);
  const std::string value = cookie.substr(0, cookie.find(';'));
  EXPECT_EQ(console_.Handle(Request("GET", "/console/", {{"Cookie", value}})).body, "<main>console</main>");
}

TEST_F(ConsoleInterfaceTest, OverTlsTheCookieIsSecure) {
  WebRequest request = Request("POST", "/console/signin", {}, "user=admin&password=pw");
  request.secure = true;
  const WebResponse accepted = console_.Handle(request);
  ASSERT_EQ(accepted.status, 303);
  EXPECT_NE(FindHeader(accepted.headers, "Set-Cookie").value_or("").find("; Secure"), std::string::npos);
}

TEST_F(ConsoleInterfaceTest, ThePinsAreShownAndAChangedKeyIsAcceptedWithTheToken) {
  const std::string fp1 = "AB:CD:EF:01:23";
  const std::string fp2 = "99:88:77:66:55";
  port_.pins = {{"127.0.0.2", fp1, {}}, {"127.0.0.3", fp1, fp2}};
  const std::string cookie = SignIn("admin", "pw");
  const std::string token = Token(cookie);
  const WebResponse shown = console_.Handle(Request("GET", "/console/api/pins", {{"Cookie", cookie}}));
  ASSERT_EQ(shown.status, 200);
  EXPECT_EQ(
      shown.body,
      "{\"pins\":[{\"address\":\"127.0.0.2\",\"fingerprint\":\"" + fp1 +
          "\",\"changed\":\"\",\"text\":\"AB:CD:EF:01...\"},{\"address\":\"127.0.0.3\",\"fingerprint\":\"" +
          fp1 + "\",\"changed\":\"" + fp2 + "\",\"text\":\"key changed\"}]}");

  struct Case {
    std::string address;
    std::string shown;
    bool withToken;
    int status;
  };
  for (const Case& c : {Case{"127.0.0.3", fp2, false, 403}, Case{"127.0.0.2", fp2, true, 404},
                        Case{"127.0.0.3", fp1, true, 404}, Case{"127.0.0.3", "", true, 404},
                        Case{"127.0.0.3", fp2, true, 200}, Case{"127.0.0.3", fp2, true, 404}}) {
    WebHeaders headers{{"Cookie", cookie}};
    if (c.withToken) headers.emplace_back("X-Console-Token", token);
    const std::string form = "address=" + c.address + "&fingerprint=" + c.shown;
    EXPECT_EQ(console_.Handle(Request("POST", "/console/api/pins/accept", headers, form)).status, c.status)
        << c.address << " " << c.shown << " " << c.withToken;
  }
  EXPECT_EQ(port_.pins[1].fingerprint, fp2);
  EXPECT_TRUE(port_.pins[1].changed.empty());
}

TEST_F(ConsoleInterfaceTest, CommandsCarryTheTokenAndTheSessionsPassword) {
  const std::string cookie = SignIn("admin", "pw");
  const std::string token = Token(cookie);
  ASSERT_EQ(token.size(), 64u);
  const std::string form = "command=lock&id=7&id=9";

  EXPECT_EQ(console_.Handle(Request("POST", "/console/api/command", {{"Cookie", cookie}}, form)).status, 403);
  EXPECT_EQ(console_
                .Handle(Request("POST", "/console/api/command",
                                {{"Cookie", cookie}, {"X-Console-Token", token + "0"}}, form))
                .status,
            403);
  EXPECT_TRUE(port_.sent.empty());

  const WebResponse sent = console_.Handle(
      Request("POST", "/console/api/command", {{"Cookie", cookie}, {"X-Console-Token", token}}, form));
  ASSERT_EQ(sent.status, 200) << sent.body;
  ASSERT_EQ(port_.sent.size(), 1u);
  EXPECT_EQ(port_.sent[0].addresses, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
  EXPECT_EQ((port_.sent[0].user + "/" + port_.sent[0].password), "admin/pw");
  EXPECT_NE(sent.body.find("\"counts\":{\"done\":1,\"refused\":1,\"failed\":0}"), std::string::npos)
      << sent.body;
  EXPECT_NE(sent.body.find("\"name\":\"PC2\",\"address\":\"127.0.0.3\",\"outcome\":\"refused\""),
            std::string::npos);

  // Unknown commands and ids are refused before anything is sent.
  for (const char* bad : {"command=halt&id=7", "command=lock&id=8", "command=lock"}) {
    EXPECT_EQ(console_
                  .Handle(Request("POST", "/console/api/command",
                                  {{"Cookie", cookie}, {"X-Console-Token", token}}, bad))
                  .status,
              400)
        << bad;
  }
  // A POST that names another site is refused even with the token.
  EXPECT_EQ(
      console_
          .Handle(Request("POST", "/console/api/command",
                          {{"Cookie", cookie}, {"X-Console-Token", token}, {"Origin", "http://evil.example"}},
                          form))
          .status,
      403);
  EXPECT_EQ(port_.sent.size(), 1u);
}

TEST_F(ConsoleInterfaceTest, SignOutAndInactivityEndTheSessionAndItsStreams) {
  const std::string cookie = SignIn("admin", "pw");
  const std::string token = Token(cookie);
  const WebResponse stream = console_.Handle(Request("GET", "/console/api/events", {{"Cookie", cookie}}));
  ASSERT_EQ(stream.status, 200);
  ASSERT_TRUE(stream.openStream);
  auto sink = std::make_shared<RecordingSink>();
  stream.openStream(sink);
  TComputer changed = port_.computers[0];
  changed.StatusStr = "Unlocked";
  console_.PublishComputer(changed);
  ASSERT_EQ(sink->texts.size(), 1u);
  EXPECT_EQ(sink->texts[0].rfind("event: computer\ndata: {\"id\":7,\"state\":\"unlocked\"", 0), 0u)
      << sink->texts[0];
  EXPECT_EQ(sink->texts[0].substr(sink->texts[0].size() - 2), "\n\n");

  EXPECT_EQ(
      console_.Handle(Request("POST", "/console/signout", {{"Cookie", cookie}}, "token=" + token)).status,
      303);
  EXPECT_EQ(console_.Handle(Request("GET", "/console/api/computers", {{"Cookie", cookie}})).status, 401);
  console_.PublishLog("after sign-out");
  EXPECT_EQ(sink->texts.size(), 1u);
  EXPECT_TRUE(sink->closed);
  EXPECT_EQ(console_.OpenStreams(), 0u);

  const std::string second = SignIn("admin", "pw");
  clock_.Advance(59000);
  EXPECT_EQ(console_.Handle(Request("GET", "/console/api/computers", {{"Cookie", second}})).status, 200);
  clock_.Advance(60000);
  EXPECT_EQ(console_.Handle(Request("GET", "/console/api/computers", {{"Cookie", second}})).status, 401);
}

// The phone pages' side of the front door, recording what reaches it.
class NullManagerPort : public WebManagerPort {
 public:
  std::vector<TComputer> Computers() override { return {}; }
  WebCommandResult SendCommand(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  void StartQuery(const std::string&) override {}
  bool HideUpdate() override { return false; }
  void AddToLog(std::string_view) override {}
  void DebugLine(std::string_view) override {}
};

TEST_F(ConsoleInterfaceTest, TheFrontDoorChecksTheHostAndSendsConsolePathsToTheConsole) {
  NullManagerPort phonePort;
  MemoryTemplateSource templates;
  AddDefaultTemplates(templates);
  const WebInterface phone(phonePort, templates, Check, WebLocalIdentity{"127.0.0.1", "station"});
  WebFrontDoor door(console_, phone, {"127.0.0.1", "localhost"});

  WebRequest foreign = Request("GET", "/console/");
  foreign.headers.back().second = "rebind.example:888";
  EXPECT_EQ(door.Handle(foreign).status, 421);
  foreign.target = "/manager";
  EXPECT_EQ(door.Handle(foreign).status, 421);
  // A script without Host may use the phone pages, not the console.
  WebRequest bare = Request("GET", "/manager");
  bare.headers.clear();
  EXPECT_EQ(door.Handle(bare).status, 401);
  bare.target = "/console/";
  EXPECT_EQ(door.Handle(bare).status, 421);
  // Matched exactly: a console path is the console's even when it holds a phone route's text, and
  // a phone path holding "/console" stays the phone pages'.
  const WebResponse consoles = door.Handle(Request("GET", "/console/lock/computer?PC1"));
  EXPECT_EQ(consoles.status, 401);
  EXPECT_FALSE(FindHeader(consoles.headers, "WWW-Authenticate"));
  EXPECT_EQ(door.Handle(Request("GET", "/x/console/")).status, 401);
  EXPECT_EQ(FindHeader(door.Handle(Request("GET", "/x/console/")).headers, "WWW-Authenticate").value_or(""),
            "Basic realm=\"Brivak Mobile Manager\"");
  EXPECT_EQ(door.Handle(Request("GET", "/console/")).body, "<form></form>");
}

TEST_F(ConsoleInterfaceTest, PlainHttpFromOtherAddressesIsRefusedWhereTheServerSpeaksTls) {
  NullManagerPort phonePort;
  MemoryTemplateSource templates;
  AddDefaultTemplates(templates);
  const WebInterface phone(phonePort, templates, Check, WebLocalIdentity{"127.0.0.1", "station"});
  WebFrontDoor strict(console_, phone, {"127.0.0.1"}, PlainHttp::kLoopbackOnly);
  WebFrontDoor open(console_, phone, {"127.0.0.1"}, PlainHttp::kEveryone);
  struct Case {
    std::string peer;
    bool secure;
    int strictStatus;
  };
  for (const Case& c : {Case{"127.0.0.1", false, 200}, Case{"::1", false, 200}, Case{"127.0.0.2", false, 403},
                        Case{"192.0.2.7", false, 403}, Case{"192.0.2.7", true, 200}}) {
    WebRequest request = Request("GET", "/console/");
    request.peerAddress = c.peer;
    request.secure = c.secure;
    const WebResponse answer = strict.Handle(request);
    EXPECT_EQ(answer.status, c.strictStatus) << c.peer;
    if (answer.status == 403)
      EXPECT_NE(answer.body.find("https://127.0.0.1:888/console/"), std::string::npos);
    EXPECT_EQ(open.Handle(request).status, 200) << c.peer;
  }
}

}  // namespace
}  // namespace brivak::manager
