// The remote command handler: each command's effect, reply and log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "RemoteHandlerTestSupport.h"
#include "proj/core/remote/RemoteFiles.h"
#include "support/ParamNames.h"

namespace brivak::core {
namespace {

namespace fs = std::filesystem;
using logtest::WriteFile;
using remotetest::kAdminCreds;
using remotetest::kUnlockerCreds;
using remotetest::PageBody;

class RemoteCommandsTest : public remotetest::RemoteHandlerFixture {
 protected:
  // Creates the parent folders first, so a test can place a file under Logs/ or layouts/slf/ in
  // one call. The default content "x" makes a non-empty file.
  void Touch(const std::string& path, const std::string& content = "x") {
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, content);
  }
};

// One row per command that the unlocker-level credentials may not run. Each target ends in '?' or
// in a parameter, so appending "&" and the credentials still yields a well-formed query; "/lock?"
// becomes "/lock?&…" with an empty first parameter.
struct RefusedCase {
  const char* target;  // the unlocker's credentials are appended
  // The exact status-line reason the refusal must carry.
  const char* reason;
  // true: the reply is the HTML page form with the reason as its body. false: status-only with an
  // empty body.
  bool page;
  // Expected day-log ("log" channel) lines, in order; the debug and mem channels are not checked
  // here.
  std::vector<std::string> logs;
};

class RemoteRefusedCommandTest : public remotetest::RemoteHandlerFixture,
                                 public ::testing::WithParamInterface<RefusedCase> {};

// Every refused command answers 200 rather than an error code. It writes only its day-log lines
// and produces no effect call.
TEST_P(RemoteRefusedCommandTest, RepliesAndLogs) {
  const RefusedCase& c = GetParam();
  // No lock screen, so nothing can be posted to a lock. Any recorded call would then have to come
  // from the refused command itself.
  effects_.lockScreen = false;
  // Get without an address uses the fixture's default remote address, which the expected lines
  // show as 127.0.2.3.
  const HttpReply reply = Get(std::string(c.target) + "&" + kUnlockerCreds);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.reason, c.reason);
  EXPECT_EQ(reply.form, c.page ? ReplyForm::Page : ReplyForm::StatusOnly);
  EXPECT_EQ(reply.body, c.page ? PageBody(c.reason) : "");
  // Even page-form refusals carry no content type; only the data replies get text/plain (see
  // DataRepliesArePlainTextWithNosniff).
  EXPECT_EQ(reply.contentType, "");
  EXPECT_EQ(log_.Channel("log"), c.logs);
  EXPECT_TRUE(effects_.Calls().empty());
}

// /lock appears twice: with s_layout the refusal adds a second line naming the requested layout,
// without it only one line is logged. /listlogs and /getlog share one log line, and /query alone
// answers with the not-admin wording.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteRefusedCommandTest,
    ::testing::Values(
        RefusedCase{"/query?",
                    "unauthenticated,  you are not admin",
                    false,
                    {"Unsuccessful remote Query by 127.0.2.3"}},
        RefusedCase{
            "/listlayouts?", "unauthenticated", false, {"Unsuccessful remote layout query by 127.0.2.3"}},
        RefusedCase{"/listlogs?date=1/1/2027",
                    "unauthenticated",
                    false,
                    {"Unsuccessful remote request for Log File by 127.0.2.3"}},
        RefusedCase{"/getlog?date=1/1/2027",
                    "unauthenticated",
                    false,
                    {"Unsuccessful remote request for Log File by 127.0.2.3"}},
        RefusedCase{"/lock?s_layout=/x.slf",
                    "cant lock, not authenticated",
                    false,
                    {"Unsuccessful remote lock by remote address 127.0.2.3", "Layout requested : /x.slf"}},
        RefusedCase{"/lock?",
                    "cant lock, not authenticated",
                    false,
                    {"Unsuccessful remote lock by remote address 127.0.2.3"}},
        RefusedCase{"/changelayout?s_layout=/x.slf",
                    "cant lock, not authenticated",
                    true,
                    {"Unsuccessful/unauthenticated remote attempt to change layout by address 127.0.2.3",
                     "layout requested : /x.slf"}},
        RefusedCase{
            "/viewupdatescript?",
            "cant view script, not authenticated",
            true,
            {"Unsuccessful/unauthenticated remote attempt to view update script file by address 127.0.2.3"}},
        RefusedCase{
            "/runupdatescript?",
            "cant run update script, not authenticated",
            true,
            {"Unsuccessful/unauthenticated remote attempt to run update script by address 127.0.2.3"}},
        RefusedCase{"/update?",
                    "cant update, not authenticated",
                    false,
                    {"Unsuccessful update attempt by remote address 127.0.2.3"}},
        RefusedCase{"/halt?",
                    "cant halt, not authenticated",
                    true,
                    {"Unsuccessful halt attempt by address 127.0.2.3"}},
        RefusedCase{"/getuserlist?",
                    "cant fetch user list, not authenticated",
                    true,
                    {"Unsuccessful user list fetch by address 127.0.2.3"}},
        RefusedCase{"/standby?",
                    "Cant Standby, not authenticated",
                    true,
                    {"Unsuccessful Standby attempt by remote address 127.0.2.3"}},
        RefusedCase{"/hibernate?",
                    "Cant Hibernbate, not authenticated",
                    true,
                    {"Unsuccessful Hibernbate attempt by remote address 127.0.2.3"}},
        RefusedCase{"/remotemessage?mfrom=x",
                    "Cant message, not authenticated",
                    true,
                    {"Unsuccessful message attempt by remote address 127.0.2.3"}}),
    brivak::test::NamedBy<RefusedCase>([](const RefusedCase& c) { return std::string(c.target); }));

// Same shape as RefusedCase, minus the page flag, because every allowed command answers in page
// form. effects lists the expected effects_.Calls() in order, such as "LaunchLock" or
// "Post:shutdown".
struct AllowedCase {
  const char* target;  // the administrator's credentials are appended
  const char* reason;
  std::vector<std::string> logs;
  std::vector<std::string> effects;
};

class RemoteAllowedCommandTest : public remotetest::RemoteHandlerFixture,
                                 public ::testing::WithParamInterface<AllowedCase> {};

// lockScreen is on so that the commands that post to a lock (/unlock, /halt, /remotemessage) have
// a receiver. Each reply must echo its reason as the page body.
TEST_P(RemoteAllowedCommandTest, RepliesLogsAndActs) {
  const AllowedCase& c = GetParam();
  effects_.lockScreen = true;
  const HttpReply reply = Get(std::string(c.target) + "&" + kAdminCreds);
  EXPECT_EQ(reply.reason, c.reason);
  EXPECT_EQ(reply.form, ReplyForm::Page);
  EXPECT_EQ(reply.body, PageBody(c.reason));
  EXPECT_EQ(log_.Channel("log"), c.logs);
  EXPECT_EQ(effects_.Calls(), c.effects);
}

// The rows that differ: /lock with a layout outside the layout folders still locks, but logs the
// refusal and sets no layout; /changelayout with the same layout does nothing. /halt posts the
// same shutdown word as /unlock without any day-log line. /update logs but produces no effect
// call.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteAllowedCommandTest,
    ::testing::Values(
        AllowedCase{"/lock?", "locked", {"Locked by remote address 127.0.2.3"}, {"LaunchLock"}},
        AllowedCase{"/lock?s_layout=/nowhere.slf",
                    "locked",
                    {"Locked by remote address 127.0.2.3", "Layout requested : /nowhere.slf",
                     "layout refused (not a layout file in the layout folders) : /nowhere.slf"},
                    {"LaunchLock"}},
        AllowedCase{"/changelayout?s_layout=/nowhere.slf",
                    "layout not changed: no such layout file",
                    {"Layout change by remote address 127.0.2.3 refused",
                     "layout refused (not a layout file in the layout folders) : /nowhere.slf"},
                    {}},
        AllowedCase{"/update?", "Update initiated", {"Update by remote address 127.0.2.3"}, {}},
        AllowedCase{"/halt?", "OK, halting.", {}, {"Post:shutdown"}},
        AllowedCase{"/unlock?", "unlocking", {"Shutdown by remote address 127.0.2.3"}, {"Post:shutdown"}},
        AllowedCase{"/standby?", "Standing by..", {"Standby by remote address 127.0.2.3"}, {"Standby"}},
        AllowedCase{
            "/hibernate?", "Hibernating...", {"Hibernbate by remote address 127.0.2.3"}, {"Hibernate"}},
        // A lock screen that exists takes the note (one still starting files it once it stands).
        AllowedCase{"/remotemessage?mfrom=x",
                    "leaving msg...",
                    {"Message from remote address 127.0.2.3"},
                    {"Post:remotemessage"}}),
    brivak::test::NamedBy<AllowedCase>([](const AllowedCase& c) { return std::string(c.target); }));

// The lock page's own form, answered in process, is the keyboard of this computer: its day-log
// lines say so, while the same request from the loopback's network stays a remote one.
TEST_F(RemoteCommandsTest, ThePagesOwnUnlockIsLoggedAsTheKeyboards) {
  // The lock screen exists, so the successful unlock below has a lock to post to.
  effects_.lockScreen = true;
  // Fields in order: method, target, form body, content type, peer address. It is the loopback
  // address, like a local browser's.
  HttpRequest page{"GET", "/unlock?s_username=admin&s_password=wrong", "", "", "127.0.0.1"};
  // Marks the request as answered in process from the lock page's form. This, not the address,
  // switches the wording to "the keyboard".
  page.fromLockPage = true;
  // A wrong password from the page is refused with the usual reason but logged as typed at the
  // keyboard.
  EXPECT_EQ(handler_.Handle(page).reason, "cant Shutdown, not authenticated");
  page.target = std::string("/unlock?") + remotetest::kAdminCreds;
  EXPECT_EQ(handler_.Handle(page).reason, "unlocking");
  // Identical credentials and address, but without fromLockPage: the line names the remote address
  // 127.0.0.1.
  Get(std::string("/unlock?") + remotetest::kAdminCreds, "127.0.0.1");
  EXPECT_EQ(log_.Channel("log"), (std::vector<std::string>{"Wrong password typed at the keyboard",
                                                           "Unlocked with the password typed at the keyboard",
                                                           "Shutdown by remote address 127.0.0.1"}));
}

TEST_F(RemoteCommandsTest, ARemoteNoteIsFiledWhileLockedAndNeverDropped) {
  effects_.lockScreen = true;
  // locked makes the handler queue the note for the lock instead of showing a balloon.
  effects_.locked = true;
  // The parameters are URL-decoded before queuing: %20 becomes a space and %40 becomes '@'.
  AdminGet("/remotemessage", "&mfrom=adm&msubject=hi&mbody=Call%20me&memail=a%40example.org");
  ASSERT_EQ(effects_.queue.Size(), 1u);
  const auto filed = effects_.queue.TryTake();
  // RemoteMessage fields are compared in the order from, subject, body, e-mail.
  EXPECT_EQ(filed->message, (RemoteMessage{"adm", "hi", "Call me", "a@example.org"}));

  // A lock that can no longer take it (ending): the balloon shows it instead.
  effects_.refusePosts = true;
  const HttpReply reply = AdminGet("/remotemessage", "&mfrom=adm&msubject=late&mbody=text");
  EXPECT_EQ(reply.reason, "leaving msg...");
  const auto calls = effects_.Calls();
  // Asserted first, because indexing size() - 2 on a shorter list would read out of range.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "Post:remotemessage");
  // The balloon text is "Message from " plus the sender, a '|', then "RE: " plus the subject, a
  // blank CRLF line and the body, and a final field of 60.
  EXPECT_EQ(calls.back(), "Balloon:Message from adm|RE: late\r\n\r\ntext|60");
}

TEST_F(RemoteCommandsTest, LayoutIsTakenOnlyFromTheLayoutFolders) {
  // A real layout inside the application-data layout folder, created so the handler can resolve
  // it.
  const std::string inside = AppData() + "layouts/slf/simple.slf";
  Touch(inside);
  // The handler passes the resolved form of the path to SetLayoutFile, so the expectation uses
  // weakly_canonical as well.
  const std::string canonical = fs::weakly_canonical(inside).string();
  AdminGet("/lock", "&s_layout=" + inside);
  AdminGet("/changelayout", "&s_layout=" + inside);
  // /lock sets the layout and then launches the lock; /changelayout only sets it.
  EXPECT_EQ(effects_.Calls(), (std::vector<std::string>{"SetLayoutFile:" + canonical, "LaunchLock",
                                                        "SetLayoutFile:" + canonical}));
  // Four ways out of the folders: a ".." path that resolves back up to a data file, a data file
  // beside the folders, an absolute system path, and a relative path that names a layout but is
  // not anchored in the folders.
  for (const std::string& outside : {AppData() + "layouts/slf/../../userlist.dat", AppData() + "userlist.dat",
                                     std::string("/etc/passwd"), std::string("layouts/slf/simple.slf")}) {
    // /lock still locks with a refused layout; it just keeps the current one.
    const HttpReply lock = AdminGet("/lock", "&s_layout=" + outside);
    EXPECT_EQ(lock.reason, "locked") << outside;
    const HttpReply change = AdminGet("/changelayout", "&s_layout=" + outside);
    EXPECT_EQ(change.reason, "layout not changed: no such layout file") << outside;
  }
  // Only the launches: the layout was never changed from outside the folders.
  std::size_t launches = 0;
  for (const std::string& call : effects_.Calls()) {
    // Every SetLayoutFile call must name the one layout inside the folders, whichever request made
    // it.
    EXPECT_FALSE(call.starts_with("SetLayoutFile:") && call != "SetLayoutFile:" + canonical) << call;
    launches += call == "LaunchLock" ? 1 : 0;
  }
  // One launch from the accepted /lock plus one from each of the four refused ones gives 5.
  EXPECT_EQ(launches, 5u);
}

TEST_F(RemoteCommandsTest, GetLogServesTheDayFileOfAStrictDate) {
  // The day file name for 2/29/2028 is month abbreviation, two-digit day and two-digit year:
  // "Feb-29-28.txt". 2028 is a leap year, so the date is valid.
  Touch(AppData() + "Logs/Feb-29-28.txt", "-- header\n[1:00:00 AM] Brivak Locked\n");
  const HttpReply reply = AdminGet("/getlog", "&date=2/29/2028");
  EXPECT_EQ(reply.reason, "OK");  // multi-line: the body carries it
  // The file's LF line ends go out as CRLF, wrapped in the page form.
  EXPECT_EQ(reply.body, PageBody("-- header\r\n[1:00:00 AM] Brivak Locked\r\n"));
  EXPECT_EQ(reply.contentType, "text/plain");
  EXPECT_EQ(log_.Channel("mem"), std::vector<std::string>{"Request for log file."});
  EXPECT_EQ(log_.Channel("debug").back(), "sent log file.");

  // A leading zero in the month is accepted: the request reaches the file lookup, and the reply
  // echoes the date exactly as written.
  const HttpReply none = AdminGet("/getlog", "&date=03/1/2028");
  EXPECT_EQ(none.reason, "No log file for 03/1/2028");
  EXPECT_EQ(none.body, PageBody("No log file for 03/1/2028"));
}

// Each of these gets the same empty status-only OK: a path climbing out, a day that does not
// exist, an empty date and a valid date followed by a path. None of them discloses secret.txt.
TEST_F(RemoteCommandsTest, GetLogWithABadDateIsAnEmptyOk) {
  Touch(AppData() + "secret.txt", "secret");
  for (const std::string& date : {std::string("../secret"), std::string("2/30/2028"), std::string(""),
                                  std::string("1/1/2028/../../secret")}) {
    // Cleared each round so the mem-channel check sees only this request's three lines.
    log_.Clear();
    const HttpReply reply = AdminGet("/getlog", "&date=" + date);
    EXPECT_EQ(reply.status, 200) << date;
    EXPECT_EQ(reply.reason, "OK") << date;
    EXPECT_EQ(reply.form, ReplyForm::StatusOnly) << date;
    EXPECT_EQ(reply.body, "") << date;
    // The last line is the error prefix followed by an empty text.
    EXPECT_EQ(log_.Channel("mem"),
              (std::vector<std::string>{"Request for log file.", "'" + date + "' is not a valid date",
                                        "Error sending log file: "}));
  }
  // The flag was cleared each time: a good request is still served.
  EXPECT_EQ(AdminGet("/getlog", "&date=1/1/2028").reason, "No log file for 1/1/2028");
}

// A log sink that holds the first "Request for log file." line until released.
class GateSink : public test::RecordingLogSink {
 public:
  // Records the line like the base sink. On the first "Request for log file." it then blocks the
  // calling thread until Release, or for at most 10 seconds. Later matching lines pass straight
  // through because held_ is already set.
  void Mem(std::string_view text) override {
    RecordingLogSink::Mem(text);
    if (text != "Request for log file.") return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (held_) return;
    held_ = true;
    // Wakes a WaitHeld caller; both sides share cv_, so a single notify_all serves either waiter.
    cv_.notify_all();
    // wait_for gives up the mutex while it waits, so Release can take it and set released_. The 10
    // s bound keeps a failing test from hanging.
    cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
  }
  // True once the first log request is parked inside Mem; false if that has not happened within 10
  // seconds.
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [this] { return held_; });
  }
  // Sets released_ under the mutex before notifying, so the predicate in Mem cannot miss it.
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  // Set by the first matching Mem call and never cleared, which is what lets only one call be
  // held.
  bool held_ = false;
  // Once set, every later wait on it returns at once.
  bool released_ = false;
};

TEST_F(RemoteCommandsTest, SecondGetLogWhileOneIsServedGetsAnEmptyOkAndStops) {
  GateSink sink;
  // A separate handler, so its log output goes to the gate sink instead of the fixture's log_.
  RemoteCommandHandler handler(
      config_, [this] { return settings_; }, users_, effects_, sink, guesses_);
  const std::string target = std::string("/getlog?") + kAdminCreds + "&date=1/1/2028";
  // The first /getlog runs on another thread and stops inside its first mem-log call, while the
  // handler still counts it as being served.
  auto first = std::async(std::launch::async, [&] {
    return handler.Handle(HttpRequest{"GET", target, "", "", remotetest::kRemote});
  });
  // Without this, the second request could start before the first is in progress, and the busy
  // case would never arise.
  ASSERT_TRUE(sink.WaitHeld());
  // Turned on only now, so that an /unlock performed by mistake would show up as a Post:shutdown
  // call.
  effects_.lockScreen = true;
  // /getlog comes before /unlock: the busy /getlog ends the request, /unlock is not performed.
  const HttpReply second = handler.Handle(HttpRequest{
      "GET", std::string("/getlog/unlock?") + kAdminCreds + "&date=1/1/2028", "", "", remotetest::kRemote});
  // Releases the parked first request. Without it, first.get() below would wait out the sink's 10
  // s timeout.
  sink.Release();
  EXPECT_EQ(second.reason, "OK");
  EXPECT_EQ(second.form, ReplyForm::StatusOnly);
  EXPECT_TRUE(effects_.Calls().empty());
  EXPECT_EQ(first.get().reason, "No log file for 1/1/2028");
}

TEST_F(RemoteCommandsTest, ListLogsMasksThePasswordInItsLogLine) {
  // A day file for January 5, 2027. Asking about 1/9/2027 must list day 5 of that month as "5,".
  Touch(AppData() + "Logs/Jan-05-27.txt");
  // The credentials are spelled out so the masked form in the expected log line can be written
  // exactly.
  const HttpReply reply = Get("/listlogs?s_username=admin&s_password=adminpw&date=1/9/2027");
  EXPECT_EQ(reply.body, PageBody("<loglist>5,</loglist>\r\n"));
  EXPECT_EQ(reply.contentType, "text/plain");
  EXPECT_TRUE(reply.nosniff);
  // In the logged request line the password value is replaced by asterisks; the rest of the target
  // stays as sent.
  EXPECT_EQ(log_.Channel("log"),
            (std::vector<std::string>{"Listlogs requested. Date = 1/9/2027. HTTP =GET "
                                      "/listlogs?s_username=admin&s_password=*******&date=1/9/2027",
                                      "Listlogs returning : <loglist>5,</loglist>\r\n"}));
  EXPECT_EQ(log_.Channel("mem"), std::vector<std::string>{"Request for log month summary."});
  EXPECT_EQ(log_.Channel("debug").back(), "sent log summary....");
  // Checks every recorded call on every channel, not just the day log, for the clear password.
  for (const std::string& call : log_.Calls()) EXPECT_EQ(call.find("adminpw"), std::string::npos) << call;
}

TEST_F(RemoteCommandsTest, ListLogsWithABadDateFails) {
  effects_.lockScreen = true;
  // Month 13 is not a valid date. Unlike /getlog, /listlogs fails with 500 and the message as a
  // bare body. The /unlock after it in the path is not performed.
  const HttpReply reply = AdminGet("/listlogs/unlock", "&date=13/1/2027");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "'13/1/2027' is not a valid date");
  EXPECT_TRUE(effects_.Calls().empty());
}

TEST_F(RemoteCommandsTest, ListLayouts) {
  Touch(AppData() + "layouts/slf/simple.slf");
  Touch(AppData() + "layouts/html/blue.html");
  const HttpReply reply = AdminGet("/listlayouts");
  // Each layout is listed by its full path followed by CRLF. The expected order puts the slf
  // folder's entry before the html folder's.
  EXPECT_EQ(reply.body, PageBody("<layoutlist>" + AppData() + "layouts/slf/simple.slf\r\n" + AppData() +
                                 "layouts/html/blue.html\r\n</layoutlist>"));
  EXPECT_EQ(log_.Channel("debug").back(), "sent layout list");
}

TEST_F(RemoteCommandsTest, UpdateScriptViewAndRun) {
  // With no script file, /viewupdatescript answers with a reason naming the missing path.
  const HttpReply missing = AdminGet("/viewupdatescript");
  EXPECT_EQ(missing.reason, "The file " + ScriptPath() + " does not exist.");
  // Running a missing script answers a plain status-only OK and starts nothing.
  const HttpReply runMissing = AdminGet("/runupdatescript");
  EXPECT_EQ(runMissing.reason, "OK");
  EXPECT_EQ(runMissing.form, ReplyForm::StatusOnly);
  EXPECT_TRUE(effects_.Calls().empty());

  WriteFile(ScriptPath(), "#!/bin/sh\nexit 0");
  EXPECT_EQ(AdminGet("/viewupdatescript").body, PageBody("#!/bin/sh\r\nexit 0\r\n"));
  // The missing-file view and run were both logged as well: the first two lines come from them,
  // the third from the view after the file was written.
  EXPECT_EQ(log_.Channel("log"), (std::vector<std::string>{"Update script viewed by 127.0.2.3",
                                                           "Update Script run by remote address 127.0.2.3",
                                                           "Update script viewed by 127.0.2.3"}));

  // The mode is "hidden" only for an exact, case-sensitive match: "Hidden" and "hidden2" are
  // shown. The same holds with no params at all.
  const std::vector<std::pair<std::string, std::string>> flags = {
      {"&params=flags=hidden", "hidden"},
      {"&params=flags=", "shown"},
      {"&params=flags=Hidden", "shown"},
      {"&params=xxxxxhidden", "hidden"},  // without "flags=", from the sixth character on
      {"&params=flags=hidden2", "shown"},
      {"", "shown"}};
  for (const auto& [extra, mode] : flags) {
    const HttpReply run = AdminGet("/runupdatescript", extra);
    EXPECT_EQ(run.reason, "Script was run.") << extra;
    EXPECT_EQ(run.form, ReplyForm::StatusOnly) << extra;
    // The start call names the script path and the chosen mode, separated by colons.
    EXPECT_EQ(effects_.Calls().back(), "StartUpdateScript:" + ScriptPath() + ":" + mode) << extra;
  }
  // The fake now reports that the script did not start.
  effects_.scriptStarts = false;
  EXPECT_EQ(AdminGet("/runupdatescript").reason, "OK");  // not started: no claim that it ran
}

TEST_F(RemoteCommandsTest, UserListIsServedWhole) {
  const HttpReply reply = AdminGet("/getuserlist");
  // The user list file read back with CRLF line ends; the dereference assumes the fixture's file
  // exists.
  const std::string text = *ReadLinesCrLf(users_.Path());
  // A sanity check that the fixture's list holds the administrator entry, so the comparison below
  // is not between two empty texts.
  EXPECT_NE(text.find("[admin]"), std::string::npos);
  EXPECT_EQ(reply.body, PageBody("<userlist>" + text + "</userlist>"));
  // Fetching the user list writes no day-log line.
  EXPECT_TRUE(log_.Channel("log").empty());
}

TEST_F(RemoteCommandsTest, UnlockPostsOnlyWhenALockScreenExists) {
  // Without a lock screen, neither a good nor a bad /unlock produces any call.
  AdminGet("/unlock");
  Get("/unlock?s_username=eve&s_password=x");
  EXPECT_TRUE(effects_.Calls().empty());

  effects_.lockScreen = true;
  // With a lock screen, a bad password posts "badpass" and keeps the refusal reason.
  const HttpReply bad = Get("/unlock?s_username=eve&s_password=x");
  EXPECT_EQ(bad.reason, "cant Shutdown, not authenticated");
  EXPECT_EQ(effects_.Calls(), std::vector<std::string>{"Post:badpass"});
  auto posted = effects_.queue.TryTake();
  ASSERT_TRUE(posted);
  // The post carries the name that was tried.
  EXPECT_EQ(posted->user, "eve");
  const auto debug = log_.Channel("debug");
  EXPECT_NE(std::find(debug.begin(), debug.end(), "frmBrivak: setting nextcommand=badpass"), debug.end());
}

TEST_F(RemoteCommandsTest, UnlockTwiceRunsShutdownOnce) {
  effects_.lockScreen = true;
  // The second good unlock finds the lock already ending and posts nothing more.
  Get(std::string("/unlock?") + kUnlockerCreds);
  Get(std::string("/unlock?") + kUnlockerCreds);
  Get("/unlock?s_username=eve&s_password=x");  // a late bad password does not disturb the ending lock
  // Exactly one item: the single shutdown, with no badpass from the late wrong password.
  ASSERT_EQ(effects_.queue.Size(), 1u);
  EXPECT_EQ(effects_.queue.TryTake()->word, "shutdown");
}

TEST_F(RemoteCommandsTest, RemoteMessageWhileLockedIsQueuedWithItsTexts) {
  effects_.lockScreen = true;
  effects_.locked = true;
  // '+' decodes to a space and %21 to '!', as the expected body shows.
  AdminGet("/remotemessage", "&mfrom=Boss&msubject=Lunch&mbody=At+noon%21&memail=boss%40example.org");
  AdminGet("/remotemessage", "&mfrom=Ann&msubject=Re&mbody=Later&memail=ann%40example.org");
  auto first = effects_.queue.TryTake();
  auto second = effects_.queue.TryTake();
  // The notes come out of the queue in the order they were sent.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->message, (RemoteMessage{"Boss", "Lunch", "At noon!", "boss@example.org"}));
  EXPECT_EQ(second->message, (RemoteMessage{"Ann", "Re", "Later", "ann@example.org"}));
}

TEST_F(RemoteCommandsTest, RemoteMessageWhileUnlockedShowsTheBalloonOnly) {
  // Not locked, so the note is shown at once. There is no memail here, and the balloon text has no
  // e-mail part.
  AdminGet("/remotemessage", "&mfrom=Boss&msubject=Lunch&mbody=At+noon");
  EXPECT_EQ(effects_.Calls(),
            std::vector<std::string>{"Balloon:Message from Boss|RE: Lunch\r\n\r\nAt noon|60"});
  EXPECT_EQ(effects_.queue.Size(), 0u);
}

}  // namespace
}  // namespace brivak::core

namespace brivak::core {
namespace {

// Standby and hibernate give the specified reply only when the power service accepted the request.
TEST_F(RemoteCommandsTest, PowerRequestsThatTheServiceRefusesSaySoInTheReply) {
  // The fake power service refuses, with an error text.
  effects_.power = PowerReply{false, "org.freedesktop.login1.NotSupported: no sleep here"};
  // The reply is "Standby failed: " followed by the service's text, in place of the usual
  // "Standing by..".
  EXPECT_EQ(AdminGet("/standby").reason, "Standby failed: org.freedesktop.login1.NotSupported: no sleep here");
  EXPECT_EQ(AdminGet("/hibernate").reason, "Hibernate failed: org.freedesktop.login1.NotSupported: no sleep here");
  // The requests were still made; only the reply changes.
  EXPECT_EQ(effects_.Calls(), (std::vector<std::string>{"Standby", "Hibernate"}));
}

}  // namespace
}  // namespace brivak::core
