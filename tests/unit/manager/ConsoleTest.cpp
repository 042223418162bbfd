/*
 * Tests the web console's parts one by one and then together: the session store with idle expiry
 * and a bound on sessions, the sign-in throttle's growing wait, the HTTP helpers for cookies,
 * forms, hosts and JSON, command building, one-time links, and the request handler.
 * FakeConsolePort stands for the manager side: it records every command sent and answers by
 * address, and it serves layout lists from a map. The fixture wires one fake clock, the sessions,
 * the throttle and in-memory templates into a ConsoleInterface, so advancing the clock expires
 * sessions. Request tests sign in, read the session token from the session API, and send that
 * token in X-Console-Token with the cookie on every POST that changes state. The front-door tests
 * route requests between the console and the phone pages by Host header and path.
 */
#include "manager/core/web/ConsoleInterface.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "manager/core/web/ConsoleCommands.h"
#include "manager/core/web/ConsoleHttp.h"
#include "manager/core/web/ConsoleSessions.h"
#include "manager/core/web/OneTimeLinks.h"
#include "common/Hash.h"
#include "common/UserList.h"
#include "platform/fake/FakeClock.h"

namespace brivak::manager {
namespace {

using std::chrono::milliseconds;

// Distinct bytes on every call, like a real source.
RandomBytes CountingRandom() {
  // The counter is shared by every copy of the returned function, so each call, across copies too,
  // yields different bytes.
  auto counter = std::make_shared<int>(0);
  return [counter](std::size_t count) {
    std::string bytes(count, '\0');
    ++*counter;
    for (std::size_t i = 0; i < count; ++i)
      bytes[i] = static_cast<char>((*counter * 31 + static_cast<int>(i)) & 0xff);
    return bytes;
  };
}

// Sessions end after 1000 ms without use, with at most 8 kept.
TEST(ConsoleSessions, IdleSessionsEndAndUseKeepsThemAlive) {
  platform::FakeClock clock;
  ConsoleSessions sessions(clock, CountingRandom(), {milliseconds(1000), 8});
  const ConsoleSession a = sessions.Open("admin", "pw");
  // The session id is 64 characters, and the token is a separate value, so knowing the cookie's id
  // alone does not give the token.
  EXPECT_EQ(a.id.size(), 64u);
  EXPECT_NE(a.id, a.token);
  clock.Advance(900);
  ASSERT_TRUE(sessions.Use(a.id));  // used: its idle time starts again
  // 1800 ms after opening but only 900 ms after the last use, so the session is still alive.
  clock.Advance(900);
  EXPECT_TRUE(sessions.Alive(a.id));
  const auto used = sessions.Use(a.id);
  ASSERT_TRUE(used);
  EXPECT_EQ(used->password, "pw");
  // Exactly 1000 ms of idleness ends the session, so the limit is reached at equality, not only
  // beyond it.
  clock.Advance(1000);
  EXPECT_FALSE(sessions.Alive(a.id));
  EXPECT_FALSE(sessions.Use(a.id));
  // The expired session is gone from the store, not just refused.
  EXPECT_EQ(sessions.Count(), 0u);
}

TEST(ConsoleSessions, EndAndTheBoundOnSessions) {
  platform::FakeClock clock;
  // Only two sessions may exist; the idle limit is long enough that nothing expires here.
  ConsoleSessions sessions(clock, CountingRandom(), {milliseconds(100000), 2});
  const ConsoleSession a = sessions.Open("a", "1");
  clock.Advance(1);
  const ConsoleSession b = sessions.Open("b", "2");
  clock.Advance(1);
  ASSERT_TRUE(sessions.Use(a.id));  // b is now the least recently used
  // Opening a third session ends the least recently used one, which is b, not the oldest opened,
  // which is a.
  const ConsoleSession c = sessions.Open("c", "3");
  EXPECT_TRUE(sessions.Use(a.id));
  EXPECT_FALSE(sessions.Use(b.id));
  EXPECT_TRUE(sessions.Use(c.id));
  sessions.End(c.id);
  EXPECT_FALSE(sessions.Use(c.id));
  // An empty id never matches a session.
  EXPECT_FALSE(sessions.Use(""));
}

TEST(ConsoleSessions, NoSessionWithoutRandomBytes) {
  platform::FakeClock clock;
  // A random source that returns no bytes makes Open throw instead of giving out an id.
  ConsoleSessions sessions(clock, [](std::size_t) { return std::string(); }, {});
  EXPECT_THROW(sessions.Open("a", "b"), std::runtime_error);
}

TEST(SignInThrottle, FailuresBeyondTheFreeOnesCloseTheAddressForAGrowingWait) {
  platform::FakeClock clock;
  // Three free failures, then a wait that starts at 1000 ms and doubles up to a cap of 4000 ms;
  // 60000 ms without failures forgets the address.
  BackoffSignInThrottle throttle(clock, {3, milliseconds(1000), milliseconds(4000), milliseconds(60000), 16});
  // Wait after each failure of one address: three free, then 1 s, 2 s, 4 s, 4 s.
  const std::vector<long> expected = {0, 0, 0, 1000, 2000, 4000, 4000};
  for (long wait : expected) {
    throttle.RecordFailure("127.0.0.1");
    // After failure k the wait is zero for k up to 3, then 1000·2^(k-4) capped at 4000: 1000,
    // 2000, 4000, 4000.
    EXPECT_EQ(throttle.Wait("127.0.0.1").count(), wait);
  }
  EXPECT_EQ(throttle.Wait("127.0.0.2").count(), 0);  // another address is not affected
  clock.Advance(1500);
  // The wait counts down from the last failure: 4000 − 1500 = 2500 ms left.
  EXPECT_EQ(throttle.Wait("127.0.0.1").count(), 2500);
  // A success clears the address's failures at once.
  throttle.RecordSuccess("127.0.0.1");
  EXPECT_EQ(throttle.Wait("127.0.0.1").count(), 0);
  for (int i = 0; i < 4; ++i) throttle.RecordFailure("127.0.0.3");
  clock.Advance(60000);  // quiet long enough: starts afresh
  EXPECT_EQ(throttle.Wait("127.0.0.3").count(), 0);
  // After being forgotten, one new failure falls within the free ones again, so there is no wait.
  throttle.RecordFailure("127.0.0.3");
  EXPECT_EQ(throttle.Wait("127.0.0.3").count(), 0);
}

TEST(ConsoleHttp, CookiesFormsHostsAndJson) {
  // The cookie name is matched as a whole name among "; "-separated pairs, and the space around
  // the value is trimmed.
  EXPECT_EQ(CookieValue("a=1; brivak_console=abc ; b=2", "brivak_console"), "abc");
  // A name that only ends with the wanted name does not match.
  EXPECT_EQ(CookieValue("xbrivak_console=abc", "brivak_console"), std::nullopt);
  // FormValues returns every value of a repeated field in order; a pair with no '=' is skipped.
  EXPECT_EQ(FormValues("id=1&command=lock&id=22&x", "id"), (std::vector<std::string>{"1", "22"}));
  // '+' decodes to a space and %XX to its byte, so %26 and %3D become '&' and '='.
  EXPECT_EQ(FormValue("password=a+b%26c%3D&user=x", "password"), "a b&c=");
  // Malformed escapes (a bad hex digit, a truncated one) are kept as literal text rather than
  // failing the field.
  EXPECT_EQ(FormValue("password=%zz%4", "password"), "%zz%4");
  EXPECT_EQ(FormValue("user=x", "password"), std::nullopt);

  // The allowed list holds a bracketed IPv6 name and an empty entry; the empty entry must not let
  // an empty Host through.
  const std::vector<std::string> allowed = {"127.0.0.1", "localhost", "[::1]", "Station-7", ""};
  struct Case {
    const char* host;
    bool allowed;
  };
  // Host names compare without regard to case and the port is dropped; a name with more text after
  // an allowed name, an empty Host and a bare port are all refused.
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
  // One record per SendCommands call, keeping the whole call so tests can look at its trailing
  // parameters.
  struct Sent {
    std::vector<std::string> addresses;
    std::string command;
    std::string user;
    std::string password;
    CommandCall call;
  };
  std::vector<TComputer> Computers() override { return computers; }
  std::vector<WebCommandResult> SendCommands(const std::vector<std::string>& addresses,
                                             const CommandCall& call,
                                             const Credentials& credentials) override {
    std::lock_guard lock(mutex);
    // Sends from several request threads are recorded under the lock in arrival order.
    sent.push_back({addresses, call.command, credentials.username, credentials.password, call});
    std::vector<WebCommandResult> results;
    for (const std::string& address : addresses) {
      // PC2's address always refuses and every other address reports done, which is what the
      // command tests count.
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
  // Single fetches always fail with no result; the console tests use only FetchEach.
  std::optional<HttpLookupResult> Fetch(const std::string&, const CommandCall&, const Credentials&) override {
    return std::nullopt;
  }
  // Each address's reply to "listlayouts", from `layoutReplies` (a failed request when absent).
  std::vector<std::optional<HttpLookupResult>> FetchEach(const std::vector<std::string>& addresses,
                                                         const CommandCall& call,
                                                         const Credentials&) override {
    std::lock_guard lock(mutex);
    std::vector<std::optional<HttpLookupResult>> replies;
    for (const std::string& address : addresses) {
      HttpLookupResult reply;
      const auto found = layoutReplies.find(address);
      // Any command other than listlayouts, or an address absent from the map, gets a failed
      // request with a connection error text.
      if (call.command != "listlayouts" || found == layoutReplies.end()) {
        reply.outcome = HttpLookupResult::Outcome::Failed;
        reply.error = "Connection refused";
      } else {
        reply.outcome = HttpLookupResult::Outcome::Ok;
        reply.status = 200;
        reply.body = found->second;
      }
      replies.emplace_back(reply);
    }
    return replies;
  }
  std::map<std::string, std::string> layoutReplies;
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
  void AdoptLogin(const Credentials& login) override {
    adopted.push_back(login.username + ":" + login.password);
  }
  std::vector<PinView> Pins() override { return pins; }
  bool AcceptChangedKey(const std::string& address, const std::string& shown) override {
    for (PinView& pin : pins) {
      // A change is accepted only for the right address when one is pending and the shown
      // fingerprint equals it; the pending one then becomes the pinned fingerprint.
      if (pin.address != address || pin.changed.empty() || pin.changed != shown) continue;
      pin.fingerprint = pin.changed;
      pin.changed.clear();
      return true;
    }
    return false;
  }
  std::vector<PinView> pins;
  TmanagerSettings settings;
  std::vector<std::string> adopted;
  MemoryUserListStore master;
  // Guards sent, log and layoutReplies in the methods that lock it; the other members are read
  // without it.
  std::mutex mutex;
  std::vector<TComputer> computers;
  std::vector<Sent> sent;
  std::vector<std::string> log;
};

// Send reports whether the stream is still open, so a test can set open to false to act as a
// dropped connection; Close only records that it was called.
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

// The members are declared in the order the constructor needs them: clock, port, templates,
// sessions and throttle all exist before console_ is built from them.
class ConsoleInterfaceTest : public ::testing::Test {
 protected:
  ConsoleInterfaceTest()
      : sessions_(clock_, CountingRandom(), {milliseconds(60000), 8}),
        throttle_(clock_, {}),
        console_(port_, files_, Check, sessions_, throttle_, ConsoleOptions{}) {
    // The sign-in template has a %MESSAGE% slot, which the console fills with an alert on failure
    // and empties otherwise.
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
    // Two locked computers, id 7 and id 9; the fake refuses commands to the second one's address.
    port_.computers = {a, b};
  }

  // Wrong password gives -1, "admin" level 2, "unlocker" level 1 and any other name -2; the tests
  // show that only level 2 may sign in to the console.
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
    // Every request gets an allowed Host appended as its last header and a loopback peer; tests
    // that need another host change headers.back().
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
    // Keeps only the name=value part before the first ';', the form a browser sends back in
    // Cookie.
    return std::string(cookie->substr(0, cookie->find(';')));
  }

  std::string Token(const std::string& cookie) {
    const WebResponse session = console_.Handle(Request("GET", "/console/api/session", {{"Cookie", cookie}}));
    const std::size_t at = session.body.find("\"token\":\"");
    // The token is the 64 characters after "\"token\":\"", which is 9 characters long.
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
  // Without a session the console page is the sign-in form, with its message slot emptied and no
  // Basic challenge.
  EXPECT_EQ(page.body, "<form></form>");
  EXPECT_FALSE(FindHeader(page.headers, "WWW-Authenticate"));
  EXPECT_EQ(console_.Handle(Request("GET", "/console/api/computers")).status, 401);
  EXPECT_EQ(console_.Handle(Request("GET", "/console/api/events")).status, 401);
  // The script is served to anyone; the JSON data, the event stream and a path climbing out of
  // /console are refused with 401.
  EXPECT_EQ(console_.Handle(Request("GET", "/console/console.js")).status, 200);  // holds no data
  EXPECT_EQ(console_.Handle(Request("GET", "/console/../userlist.dat")).status, 401);
  // "/console" without the trailing slash redirects.
  EXPECT_EQ(console_.Handle(Request("GET", "/console")).status, 303);
}

TEST_F(ConsoleInterfaceTest, OnlyAnAdminSignsInAndTheCookieIsStrict) {
  // A valid level-1 user and a wrong password both get no cookie.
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
  // The cookie is limited to /console, hidden from scripts and sent only with same-site requests;
  // over plain HTTP it has no Secure flag.
  EXPECT_NE(cookie.find("; Path=/console; HttpOnly; SameSite=Strict"), std::string::npos) << cookie;
  EXPECT_EQ(cookie.find("Secure"), std::string::npos);
  const std::string value = cookie.substr(0, cookie.find(';'));
  EXPECT_EQ(console_.Handle(Request("GET", "/console/", {{"Cookie", value}})).body, "<main>console</main>");
}

TEST_F(ConsoleInterfaceTest, OverTlsTheCookieIsSecure) {
  WebRequest request = Request("POST", "/console/signin", {}, "user=admin&password=pw");
  // Marking the request as arriving over TLS adds Secure to the cookie.
  request.secure = true;
  const WebResponse accepted = console_.Handle(request);
  ASSERT_EQ(accepted.status, 303);
  EXPECT_NE(FindHeader(accepted.headers, "Set-Cookie").value_or("").find("; Secure"), std::string::npos);
}

TEST_F(ConsoleInterfaceTest, ThePinsAreShownAndAChangedKeyIsAcceptedWithTheToken) {
  const std::string fp1 = "AB:CD:EF:01:23";
  const std::string fp2 = "99:88:77:66:55";
  // PC1's pin has no pending change; PC2's shows the first fingerprint pinned and the second
  // pending.
  port_.pins = {{"127.0.0.2", fp1, {}}, {"127.0.0.3", fp1, fp2}};
  const std::string cookie = SignIn("admin", "pw");
  const std::string token = Token(cookie);
  const WebResponse shown = console_.Handle(Request("GET", "/console/api/pins", {{"Cookie", cookie}}));
  ASSERT_EQ(shown.status, 200);
  // An unchanged pin's text is its first 11 characters plus "...", here "AB:CD:EF:01..."; a
  // pending change shows "key changed" instead.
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
  // Without the token 403; an address with no pending change, the old fingerprint or an empty one
  // 404; the right one 200; then the same request again 404, since nothing is pending any more.
  for (const Case& c : {Case{"127.0.0.3", fp2, false, 403}, Case{"127.0.0.2", fp2, true, 404},
                        Case{"127.0.0.3", fp1, true, 404}, Case{"127.0.0.3", "", true, 404},
                        Case{"127.0.0.3", fp2, true, 200}, Case{"127.0.0.3", fp2, true, 404}}) {
    WebHeaders headers{{"Cookie", cookie}};
    if (c.withToken) headers.emplace_back("X-Console-Token", token);
    const std::string form = "address=" + c.address + "&fingerprint=" + c.shown;
    EXPECT_EQ(console_.Handle(Request("POST", "/console/api/pins/accept", headers, form)).status, c.status)
        << c.address << " " << c.shown << " " << c.withToken;
  }
  // Only the accepted pin changed; the second entry now pins the new fingerprint and has no
  // pending one.
  EXPECT_EQ(port_.pins[1].fingerprint, fp2);
  EXPECT_TRUE(port_.pins[1].changed.empty());
}

TEST_F(ConsoleInterfaceTest, CommandsCarryTheTokenAndTheSessionsPassword) {
  const std::string cookie = SignIn("admin", "pw");
  const std::string token = Token(cookie);
  ASSERT_EQ(token.size(), 64u);
  const std::string form = "command=lock&id=7&id=9";

  // A missing token and a token with one extra character are both refused before anything reaches
  // the manager.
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
  // The ids 7 and 9 turn into their addresses in the order given, and all go out in one call with
  // the session's own user and password.
  EXPECT_EQ(port_.sent[0].addresses, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
  EXPECT_EQ((port_.sent[0].user + "/" + port_.sent[0].password), "admin/pw");
  // The counts come from the fake's answers: PC1 done, PC2 refused.
  EXPECT_NE(sent.body.find("\"counts\":{\"done\":1,\"refused\":1,\"failed\":0,\"noEffect\":0}"),
            std::string::npos)
      << sent.body;
  EXPECT_NE(sent.body.find("\"name\":\"PC2\",\"address\":\"127.0.0.3\",\"outcome\":\"refused\""),
            std::string::npos);

  // Unknown commands and ids are refused before anything is sent.
  for (const char* bad : {"command=shutdown&id=7", "command=lock&id=8", "command=lock",
                          "command=remotemessage&from=a&id=7", "command=locklayout&id=7"}) {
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
  // None of the refused requests reached the manager; only the first good command was sent.
  EXPECT_EQ(port_.sent.size(), 1u);
}

TEST(ConsoleCommandsTest, EachWordBuildsTheWindowsRequest) {
  struct Case {
    const char* command;
    const char* form;
    bool hideUpdate;
    const char* target;  // empty: refused
  };
  // Each command word becomes a path with the credentials as s_username and s_password and a
  // params field; an empty target marks a case that must be refused with an error text.
  const Case cases[] = {
      {"standby", "", false, "/standby?s_username=u&s_password=p&params="},
      {"hibernate", "", false, "/hibernate?s_username=u&s_password=p&params="},
      {"halt", "", false, "/halt?s_username=u&s_password=p&params="},
      {"runupdatescript", "params=flags%3Dhidden", false,
       "/runupdatescript?s_username=u&s_password=p&params=flags%3D"},
      {"runupdatescript", "", true, "/runupdatescript?s_username=u&s_password=p&params=flags%3Dhidden"},
      {"remotemessage", "from=Desk&subject=Hi+there&message=line1%0Aline2%26x%3D1", false,
       "/remotemessage?s_username=u&s_password=p&params=&mfrom=Desk&msubject=Hi%20there&mbody=line1%0Aline2%"
       "26x%3D1"},
      {"remotemessage", "from=Desk&subject=Hi&message=", false, ""},
      {"viewupdatescript", "", false, "/viewupdatescript?s_username=u&s_password=p&params="},
      {"readlog", "", false, "/readlog?s_username=u&s_password=p&params="},
      // The shutdown form as the window's dialog: action, force, timeout and comment.
      {"shutdowncomp", "action=restart&force=1&timeout=1&seconds=30&withcomment=1&comment=back+soon", false,
       "/shutdowncomp?s_username=u&s_password=p&params=flags%3D-r%20-f%20-c%20%22back%20soon%22%20-t%2030"},
      {"shutdowncomp", "action=nonsense&seconds=99999&comment=x", false,
       "/shutdowncomp?s_username=u&s_password=p&params=flags%3D"},
      {"locklayout", "", false, ""},
  };
  for (const Case& c : cases) {
    const ConsoleCall made = ConsoleCommandCall(c.command, c.form, c.hideUpdate);
    if (*c.target == '\0') {
      EXPECT_FALSE(made.call) << c.command << " " << c.form;
      EXPECT_FALSE(made.error.empty());
      continue;
    }
    ASSERT_TRUE(made.call) << c.command << ": " << made.error;
    EXPECT_EQ(MakeCommandTarget(*made.call, Credentials{"u", "p"}), c.target) << c.command;
  }
  // The error text for an empty message is the exact text shown to the user.
  EXPECT_EQ(ConsoleCommandCall("remotemessage", "message=", false).error, "You must enter a message!");
}

TEST(ConsoleCommandsTest, ALayoutIsFoundByItsWholeFileName) {
  const std::vector<std::string> lines = {"/d/layouts/slf/data.slf", "/d/layouts/slf/a.slf",
                                          "/d/layouts/html/blue.html"};
  // A layout is found by its whole last path part, with case kept.
  EXPECT_EQ(LayoutPathNamed(lines, "a.slf").value_or("-"), "/d/layouts/slf/a.slf");
  EXPECT_EQ(LayoutPathNamed(lines, "blue.html").value_or("-"), "/d/layouts/html/blue.html");
  // A name that is only the end of a file name does not match, and neither does a name in another
  // case or an empty name.
  EXPECT_FALSE(LayoutPathNamed(lines, "ata.slf"));
  EXPECT_FALSE(LayoutPathNamed(lines, "A.SLF"));
  EXPECT_FALSE(LayoutPathNamed(lines, ""));
}

// A layout lock first asks each selected computer for its layout list, then sends a lock carrying
// that computer's own path of the chosen file.
TEST_F(ConsoleInterfaceTest, ALayoutCommandSendsEachLockerItsOwnPathOfTheChosenLayout) {
  TComputer c = port_.computers[0];
  c.ComputerName = "PC3";
  c.RemoteIP = "127.0.0.4";
  c.id = 11;
  TComputer d = c;
  d.ComputerName = "PC4";
  d.RemoteIP = "127.0.0.5";
  d.id = 12;
  port_.computers.push_back(c);
  port_.computers.push_back(d);
  // PC1 lists a.slf among two layouts, PC2 lists only a.slf, PC3 lists only data.slf, and PC4 gets
  // a failed request.
  port_.layoutReplies = {
      {"127.0.0.2", "<layoutlist>/home/a/layouts/slf/a.slf\n/home/a/layouts/slf/data.slf\n</layoutlist>"},
      {"127.0.0.3", "<layoutlist>/home/b/layouts/slf/a.slf\n</layoutlist>"},
      {"127.0.0.4", "<layoutlist>/home/c/layouts/slf/data.slf\n</layoutlist>"},
      // 127.0.0.5 does not answer.
  };
  const std::string cookie = SignIn("admin", "pw");
  const std::string token = Token(cookie);
  const WebResponse sent = console_.Handle(Request("POST", "/console/api/command",
                                                   {{"Cookie", cookie}, {"X-Console-Token", token}},
                                                   "command=locklayout&layout=a.slf&id=7&id=9&id=11&id=12"));
  ASSERT_EQ(sent.status, 200) << sent.body;
  // One request per locker that has the layout, with that locker's own path; none for the others.
  ASSERT_EQ(port_.sent.size(), 2u);
  std::map<std::string, std::string> pathOf;
  for (const FakeConsolePort::Sent& one : port_.sent) {
    EXPECT_EQ(one.command, "lock");
    ASSERT_EQ(one.addresses.size(), 1u);
    // The path travels as the one trailing parameter s_layout, not inside the command's params.
    ASSERT_EQ(one.call.trailing.size(), 1u);
    EXPECT_EQ(one.call.trailing[0].first, "s_layout");
    pathOf[one.addresses[0]] = one.call.trailing[0].second;
  }
  EXPECT_EQ(pathOf["127.0.0.2"], "/home/a/layouts/slf/a.slf");
  EXPECT_EQ(pathOf["127.0.0.3"], "/home/b/layouts/slf/a.slf");
  // 127.0.0.3 refuses the lock in the fake: the outcome per locker, in the selection's order.
  EXPECT_NE(sent.body.find("\"counts\":{\"done\":1,\"refused\":1,\"failed\":2,\"noEffect\":0}"),
            std::string::npos)
      << sent.body;
  EXPECT_NE(sent.body.find("\"address\":\"127.0.0.4\",\"outcome\":\"failed\",\"text\":\"This computer has no "
                           "layout named a.slf.\""),
            std::string::npos)
      << sent.body;
  EXPECT_NE(sent.body.find("\"address\":\"127.0.0.5\",\"outcome\":\"failed\",\"text\":\"Connection refused"),
            std::string::npos)
      << sent.body;
}

TEST_F(ConsoleInterfaceTest, SignOutAndInactivityEndTheSessionAndItsStreams) {
  const std::string cookie = SignIn("admin", "pw");
  const std::string token = Token(cookie);
  // The event request returns a callback that attaches a sink to the session's stream; the stream
  // then gets the published events.
  const WebResponse stream = console_.Handle(Request("GET", "/console/api/events", {{"Cookie", cookie}}));
  ASSERT_EQ(stream.status, 200);
  ASSERT_TRUE(stream.openStream);
  auto sink = std::make_shared<RecordingSink>();
  stream.openStream(sink);
  TComputer changed = port_.computers[0];
  changed.StatusStr = "Unlocked";
  console_.PublishComputer(changed);
  ASSERT_EQ(sink->texts.size(), 1u);
  // Each event is written as "event: computer", one data line of JSON with the id and new state,
  // and a blank line ending it.
  EXPECT_EQ(sink->texts[0].rfind("event: computer\ndata: {\"id\":7,\"state\":\"unlocked\"", 0), 0u)
      << sink->texts[0];
  EXPECT_EQ(sink->texts[0].substr(sink->texts[0].size() - 2), "\n\n");

  // Signing out takes the token in the form, ends the session, and redirects.
  EXPECT_EQ(
      console_.Handle(Request("POST", "/console/signout", {{"Cookie", cookie}}, "token=" + token)).status,
      303);
  EXPECT_EQ(console_.Handle(Request("GET", "/console/api/computers", {{"Cookie", cookie}})).status, 401);
  console_.PublishLog("after sign-out");
  // After sign-out, published text no longer reaches the closed sink, and the console holds no
  // open streams.
  EXPECT_EQ(sink->texts.size(), 1u);
  EXPECT_TRUE(sink->closed);
  EXPECT_EQ(console_.OpenStreams(), 0u);

  const std::string second = SignIn("admin", "pw");
  // 59000 ms idle is within the 60000 ms limit, and this request counts as use.
  clock_.Advance(59000);
  EXPECT_EQ(console_.Handle(Request("GET", "/console/api/computers", {{"Cookie", second}})).status, 200);
  // 60000 ms without use reaches the limit, so the next request is refused.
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
  // The front door allows only these two host names and passes everything under /console/ to the
  // console.
  WebFrontDoor door(console_, phone, {"127.0.0.1", "localhost"});

  WebRequest foreign = Request("GET", "/console/");
  foreign.headers.back().second = "rebind.example:888";
  // A Host outside the list gets 421 for both the console and the phone pages.
  EXPECT_EQ(door.Handle(foreign).status, 421);
  foreign.target = "/manager";
  EXPECT_EQ(door.Handle(foreign).status, 421);
  // A script without Host may use the phone pages, not the console.
  WebRequest bare = Request("GET", "/manager");
  bare.headers.clear();
  // Without any Host header the phone pages still answer with their Basic challenge, but the
  // console is refused with 421.
  EXPECT_EQ(door.Handle(bare).status, 401);
  bare.target = "/console/";
  EXPECT_EQ(door.Handle(bare).status, 421);
  // Matched exactly: a console path is the console's even when it holds a phone route's text, and
  // a phone path holding "/console" stays the phone pages'.
  const WebResponse consoles = door.Handle(Request("GET", "/console/lock/computer?PC1"));
  // A path starting with /console/ is the console's, whatever follows; it answers 401 without a
  // Basic challenge.
  EXPECT_EQ(consoles.status, 401);
  EXPECT_FALSE(FindHeader(consoles.headers, "WWW-Authenticate"));
  // A path that only contains "/console/" later on goes to the phone pages, which ask for Basic
  // credentials.
  EXPECT_EQ(door.Handle(Request("GET", "/x/console/")).status, 401);
  EXPECT_EQ(FindHeader(door.Handle(Request("GET", "/x/console/")).headers, "WWW-Authenticate").value_or(""),
            "Basic realm=\"Brivak Mobile Manager\"");
  EXPECT_EQ(door.Handle(Request("GET", "/console/")).body, "<form></form>");
}

TEST(OneTimeLinks, AKeyOpensOnceForItsPurposeWithinItsLifetime) {
  platform::FakeClock clock;
  // Keys live 1000 ms, with at most 3 outstanding.
  OneTimeLinks links(clock, CountingRandom(), {milliseconds(1000), 3});
  const std::string a = links.Issue(LinkPurpose::kSignIn);
  EXPECT_EQ(a.size(), 64u);
  // A key missing its last character does not open.
  EXPECT_FALSE(links.Consume(a.substr(0, 63), LinkPurpose::kSignIn));  // a near guess
  EXPECT_TRUE(links.Consume(a, LinkPurpose::kSignIn));
  EXPECT_FALSE(links.Consume(a, LinkPurpose::kSignIn));  // once
  // A key tried for the other purpose is spent.
  const std::string b = links.Issue(LinkPurpose::kFirstStart);
  // Trying a key for the wrong purpose spends it, so it then fails for its own purpose too.
  EXPECT_FALSE(links.Consume(b, LinkPurpose::kSignIn));
  EXPECT_FALSE(links.Consume(b, LinkPurpose::kFirstStart));
  // Expired.
  const std::string c = links.Issue(LinkPurpose::kSignIn);
  // Exactly 1000 ms after issue the key has expired, the same rule as for sessions.
  clock.Advance(1000);
  EXPECT_FALSE(links.Consume(c, LinkPurpose::kSignIn));
  // Bounded: the oldest of four goes.
  std::vector<std::string> keys;
  for (int i = 0; i < 4; ++i) {
    keys.push_back(links.Issue(LinkPurpose::kSignIn));
    clock.Advance(1);
  }
  // With a bound of three, the fourth issue drops the oldest key, so keys[0] no longer opens while
  // keys[3] does.
  EXPECT_EQ(links.Outstanding(), 3u);
  EXPECT_FALSE(links.Consume(keys[0], LinkPurpose::kSignIn));
  EXPECT_TRUE(links.Consume(keys[3], LinkPurpose::kSignIn));
  EXPECT_FALSE(links.Consume("", LinkPurpose::kSignIn));
  // No owner is set until SetOwner is called; then the owner's credentials are returned as given.
  EXPECT_FALSE(links.Owner());
  links.SetOwner({"admin", "pw"});
  EXPECT_EQ(links.Owner()->password, "pw");
}

TEST(OneTimeLinks, NoKeyWithoutRandomBytes) {
  platform::FakeClock clock;
  // A source that gives fewer bytes than asked for makes Issue throw, not only an empty one.
  OneTimeLinks links(clock, [](std::size_t) { return std::string("short"); }, {});
  EXPECT_THROW(links.Issue(LinkPurpose::kSignIn), std::runtime_error);
}

TEST(OneTimeLinks, LoopbackPeersAndTheLinkAddress) {
  struct Case {
    const char* address;
    bool loopback;
  };
  // The whole 127.x.x.x range, ::1 and the IPv4-mapped loopback form count; anything else that is
  // not a well-formed dotted quad in 127.x.x.x is refused: too few or too many parts, an octet
  // over 255, trailing text, an extra leading digit, empty text, or ::2.
  for (const Case& c :
       {Case{"127.0.0.1", true}, Case{"127.255.3.4", true}, Case{"::1", true}, Case{"::ffff:127.0.0.1", true},
        Case{"128.0.0.1", false}, Case{"10.0.0.1", false}, Case{"127.0.0", false}, Case{"127.0.0.1.5", false},
        Case{"127.0.0.256", false}, Case{"127.0.0.1x", false}, Case{"", false}, Case{"::2", false},
        Case{"1127.0.0.1", false}}) {
    EXPECT_EQ(IsLoopbackPeer(c.address), c.loopback) << c.address;
  }
  // The link always points at IPv4 loopback over plain HTTP on the given port, with the key as a
  // query value.
  EXPECT_EQ(ConsoleLinkUrl(888, "ab12"), "http://127.0.0.1:888/console/link?key=ab12");
}

TEST(OneTimeLinks, TheBrowserCommandSetting) {
  const std::string url = "http://127.0.0.1:888/console/link?key=k";
  struct Case {
    const char* setting;
    std::vector<std::string> argv;
  };
  // Empty or blank settings give no command; the program may be quoted to keep spaces; an argument
  // %1 is replaced by the URL, and otherwise the URL is added last.
  const std::vector<Case> cases = {
      {"", {}},
      {"   ", {}},
      {"firefox", {"firefox", url}},
      {"\"C:\\Program Files\\Web\\web.exe\" --new-window",
       {"C:\\Program Files\\Web\\web.exe", "--new-window", url}},
      {"rec.exe --out \"C:\\a b\\rec.txt\" %1 --end", {"rec.exe", "--out", "C:\\a b\\rec.txt", url, "--end"}},
      {"say \"one \"\"quoted\"\" word\"", {"say", "one \"quoted\" word", url}},
      {"%1", {"%1", url}},  // the program itself is never replaced
      {"x \"\"", {"x", "", url}},
  };
  for (const Case& c : cases) EXPECT_EQ(BrowserCommand(c.setting, url), c.argv) << c.setting;
}

// The console with one-time links, as the desktop program runs it.
class ConsoleLinkTest : public ConsoleInterfaceTest {
 protected:
  ConsoleLinkTest()
      : links_(clock_, CountingRandom(), {milliseconds(60000), 8}),
        linked_(port_, files_, Check, sessions_, throttle_,
                ConsoleOptions{.secure = false, .links = &links_}) {
    // The first-start template shows the message, the new key in a form field and the user name.
    files_.Set("firststart.html", "<form>%MESSAGE%<input name=key value=\"%KEY%\">%USER%</form>");
  }

  // The key in a first-start page.
  static std::string PageKey(const std::string& body) {
    const std::size_t at = body.find("value=\"");
    // The key is the 64 characters after value=", which is 7 characters long.
    return at == std::string::npos ? std::string() : body.substr(at + 7, 64);
  }

  static std::string CookieOf(const WebResponse& response) {
    const std::string cookie(FindHeader(response.headers, "Set-Cookie").value_or(""));
    return cookie.substr(0, cookie.find(';'));
  }

  // Saves "admin" with the hashed password "pw" and the admin level into the master user list, so
  // the console sees an administrator.
  void WriteAdmin() {
    IniDocument list;
    list.Write("admin", "Password", Hash("pw"));
    list.WriteInteger("admin", "Permissions", kLevelAdmin);
    port_.master.Save(list);
  }

  OneTimeLinks links_;
  ConsoleInterface linked_;
};

TEST_F(ConsoleLinkTest, TheLinkSignsInOnceWithTheOwnersCredentialsAndOnlyFromThisComputer) {
  WriteAdmin();
  links_.SetOwner({"admin", "pw"});
  const std::string key = links_.Issue(LinkPurpose::kSignIn);

  WebRequest remote = Request("GET", "/console/link?key=" + key);
  remote.peerAddress = "192.0.2.7";
  // A non-loopback peer is refused even with a valid key.
  EXPECT_EQ(linked_.Handle(remote).status, 403);

  const WebResponse opened = linked_.Handle(Request("GET", "/console/link?key=" + key));
  ASSERT_EQ(opened.status, 303);
  // From loopback, the key redirects to the console with a session cookie of the usual name and
  // flags.
  EXPECT_EQ(FindHeader(opened.headers, "Location").value_or(""), "/console/");
  const std::string cookie = CookieOf(opened);
  ASSERT_TRUE(cookie.starts_with("brivak_console="));
  EXPECT_NE(
      std::string(FindHeader(opened.headers, "Set-Cookie").value_or("")).find("HttpOnly; SameSite=Strict"),
      std::string::npos);
  // A normal session: its commands send the owner's password.
  const std::string token = Token(cookie);
  ASSERT_EQ(token.size(), 64u);
  const WebResponse sent = linked_.Handle(Request(
      "POST", "/console/api/command", {{"Cookie", cookie}, {"X-Console-Token", token}}, "command=lock&id=7"));
  EXPECT_EQ(sent.status, 200);
  ASSERT_EQ(port_.sent.size(), 1u);
  // The link's session sends the owner's password, as a signed-in session does.
  EXPECT_EQ(port_.sent[0].password, "pw");

  // Once only; an unknown key and a console without links get nothing either.
  const WebResponse again = linked_.Handle(Request("GET", "/console/link?key=" + key));
  EXPECT_EQ(again.status, 403);
  EXPECT_FALSE(FindHeader(again.headers, "Set-Cookie"));
  // A spent key and an empty key get 403 and no cookie; the console without links does not know
  // the path and answers 404.
  EXPECT_EQ(linked_.Handle(Request("GET", "/console/link?key=")).status, 403);
  EXPECT_EQ(console_.Handle(Request("GET", "/console/link?key=" + links_.Issue(LinkPurpose::kSignIn))).status,
            404);
}

TEST_F(ConsoleLinkTest, WithoutAnOwnerTheLinkLeadsToTheSignInPage) {
  WriteAdmin();
  const WebResponse opened =
      linked_.Handle(Request("GET", "/console/link?key=" + links_.Issue(LinkPurpose::kSignIn)));
  EXPECT_EQ(opened.status, 303);
  // With no owner set, the link still redirects but opens no session, so the browser lands on the
  // sign-in page.
  EXPECT_FALSE(FindHeader(opened.headers, "Set-Cookie"));
  EXPECT_EQ(sessions_.Count(), 0u);
}

TEST_F(ConsoleLinkTest, TheFirstStartPageWritesTheAdministratorOnceAndSignsIn) {
  // With no administrator in the user list, the link shows the first-start page instead, with a
  // fresh key of its own.
  const WebResponse page =
      linked_.Handle(Request("GET", "/console/link?key=" + links_.Issue(LinkPurpose::kSignIn)));
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("administrator"), std::string::npos);
  std::string key = PageKey(page.body);
  ASSERT_EQ(key.size(), 64u);

  // Mistakes show the page again with a new key; nothing is written.
  for (const char* form : {"password=&confirm=", "password=a&confirm=b"}) {
    const WebResponse again =
        linked_.Handle(Request("POST", "/console/firststart", {}, "key=" + key + "&" + form));
    EXPECT_EQ(again.status, 400) << form;
    EXPECT_NE(again.body.find("role=\"alert\""), std::string::npos);
    EXPECT_EQ(
        linked_.Handle(Request("POST", "/console/firststart", {}, "key=" + key + "&password=x&confirm=x"))
            .status,
        403);  // the old key is spent
    key = PageKey(again.body);
  }
  // Nothing was written to the user list by the failed attempts.
  EXPECT_TRUE(port_.master.Load().Sections().empty());

  WebRequest remote =
      Request("POST", "/console/firststart", {}, "key=" + key + "&password=s3cret&confirm=s3cret");
  remote.peerAddress = "192.0.2.7";
  // A remote peer is refused before the key is spent, since the same key succeeds below.
  EXPECT_EQ(linked_.Handle(remote).status, 403);

  const WebResponse done = linked_.Handle(
      Request("POST", "/console/firststart", {}, "key=" + key + "&password=s3cret&confirm=s3cret"));
  ASSERT_EQ(done.status, 303);
  const IniDocument list = port_.master.Load();
  // The administrator is saved with the hashed password and the admin level, the response signs
  // in, and the new password becomes the links' owner.
  EXPECT_EQ(list.ReadString("administrator", "Password", ""), Hash("s3cret"));
  EXPECT_EQ(UserList::ReadLevel(list, "administrator"), kLevelAdmin);
  EXPECT_EQ(Token(CookieOf(done)).size(), 64u);
  // Nothing was adopted because AwaitOwner was not called.
  EXPECT_TRUE(port_.adopted.empty());  // the program did not await an owner
  ASSERT_TRUE(links_.Owner());
  EXPECT_EQ(links_.Owner()->password, "s3cret");

  // From now on a link signs in, and the page cannot set the password again.
  const WebResponse next =
      linked_.Handle(Request("GET", "/console/link?key=" + links_.Issue(LinkPurpose::kSignIn)));
  EXPECT_EQ(next.status, 303);
  EXPECT_FALSE(CookieOf(next).empty());
  // Once an administrator exists, a valid first-start key only redirects, and the password stays
  // unchanged.
  const WebResponse reset =
      linked_.Handle(Request("POST", "/console/firststart", {},
                             "key=" + links_.Issue(LinkPurpose::kFirstStart) + "&password=x&confirm=x"));
  EXPECT_EQ(reset.status, 303);
  EXPECT_EQ(port_.master.Load().ReadString("administrator", "Password", ""), Hash("s3cret"));
}

TEST_F(ConsoleLinkTest, AProgramWithoutALoginTakesTheFirstAdministratorWhoSignsInOnThisComputer) {
  WriteAdmin();
  // This sign-in goes through console_, and no owner is awaited, so nothing is adopted.
  EXPECT_EQ(SignIn("admin", "pw").empty(), false);
  EXPECT_TRUE(port_.adopted.empty());  // a program with a login of its own adopts nothing

  links_.AwaitOwner();
  WebRequest remote = Request("POST", "/console/signin", {}, "user=admin&password=pw");
  remote.peerAddress = "192.0.2.7";
  // After AwaitOwner, a remote sign-in still succeeds but is not adopted; only a loopback sign-in
  // counts.
  EXPECT_EQ(linked_.Handle(remote).status, 303);
  EXPECT_TRUE(port_.adopted.empty());  // signed in, but not on this computer
  EXPECT_EQ(linked_.Handle(Request("POST", "/console/signin", {}, "user=admin&password=wrong")).status, 401);
  EXPECT_TRUE(port_.adopted.empty());

  EXPECT_EQ(linked_.Handle(Request("POST", "/console/signin", {}, "user=admin&password=pw")).status, 303);
  // The first successful loopback sign-in hands its login to the manager; later ones do not.
  EXPECT_EQ(port_.adopted, (std::vector<std::string>{"admin:pw"}));
  EXPECT_EQ(linked_.Handle(Request("POST", "/console/signin", {}, "user=admin&password=pw")).status, 303);
  EXPECT_EQ(port_.adopted.size(), 1u);  // once
  // From now on the links sign in as that administrator.
  const WebResponse opened =
      linked_.Handle(Request("GET", "/console/link?key=" + links_.Issue(LinkPurpose::kSignIn)));
  EXPECT_EQ(opened.status, 303);
  EXPECT_FALSE(CookieOf(opened).empty());
}

TEST_F(ConsoleLinkTest, TheFirstStartGivesAProgramWithoutALoginItsLogin) {
  links_.AwaitOwner();
  const WebResponse page =
      linked_.Handle(Request("GET", "/console/link?key=" + links_.Issue(LinkPurpose::kSignIn)));
  const WebResponse done = linked_.Handle(Request(
      "POST", "/console/firststart", {}, "key=" + PageKey(page.body) + "&password=s3cret&confirm=s3cret"));
  EXPECT_EQ(done.status, 303);
  // When an owner is awaited, the first start also hands the new administrator's login to the
  // manager.
  EXPECT_EQ(port_.adopted, (std::vector<std::string>{"administrator:s3cret"}));
}

TEST_F(ConsoleInterfaceTest, PlainHttpFromOtherAddressesIsRefusedWhereTheServerSpeaksTls) {
  NullManagerPort phonePort;
  MemoryTemplateSource templates;
  AddDefaultTemplates(templates);
  const WebInterface phone(phonePort, templates, Check, WebLocalIdentity{"127.0.0.1", "station"});
  // kLoopbackOnly lets plain HTTP in only from loopback peers; kEveryone lets it in from anywhere.
  WebFrontDoor strict(console_, phone, {"127.0.0.1"}, PlainHttp::kLoopbackOnly);
  WebFrontDoor open(console_, phone, {"127.0.0.1"}, PlainHttp::kEveryone);
  struct Case {
    std::string peer;
    bool secure;
    int strictStatus;
  };
  // Loopback over plain HTTP passes, other peers over plain HTTP get 403, and TLS passes from any
  // peer; the open door passes every case.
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
