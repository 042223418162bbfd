// The remote command handler: address check, authentication, dispatch and reply forms.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "RemoteHandlerTestSupport.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "proj/core/settings/BrivakSettings.h"
#include "support/Disk.h"
#include "support/ParamNames.h"

namespace brivak::core {
namespace {

using logtest::WriteFile;
using remotetest::kAdminCreds;
using remotetest::kRemote;
using remotetest::kUnlockerCreds;
using remotetest::PageBody;
using std::chrono::milliseconds;

// The fixture alone, for TEST_F; handler_, effects_, log_, settings_ and the Get helpers all come
// from RemoteHandlerFixture.
class RemoteHandlerTest : public remotetest::RemoteHandlerFixture {};

TEST_F(RemoteHandlerTest, RefusedAddressGetsAnEmptyOkAndNothingHappens) {
  // Even administrator credentials are ignored from an address outside the allowed list.
  const HttpReply reply = Get(std::string("/unlock?") + kAdminCreds, "127.0.7.7");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.reason, "OK");
  EXPECT_EQ(reply.form, ReplyForm::StatusOnly);
  EXPECT_EQ(reply.body, "");
  // A refused address is not throttled: no guess is counted before the address check.
  EXPECT_EQ(reply.delay, milliseconds(0));
  // Only the three debug trace lines are written, with no day-log or mem line.
  EXPECT_EQ(log_.Calls(),
            (std::vector<std::string>{"debug:frmBrivak:httpCommandGet", "debug:AllowRemoteIP:127.0.7.7",
                                      "debug:!!! REMOTE IP 127.0.7.7 NOT IN LIST, REJECTED !!!"}));
  EXPECT_TRUE(effects_.Calls().empty());
}

TEST_F(RemoteHandlerTest, AllowedAddressTraceAndAuthLevel) {
  Get(std::string("/?") + kUnlockerCreds);
  const auto debug = log_.Channel("debug");
  ASSERT_GE(debug.size(), 3u);
  EXPECT_EQ(debug[0], "frmBrivak:httpCommandGet");
  EXPECT_EQ(debug[1], "AllowRemoteIP:127.0.2.3");
  EXPECT_EQ(debug[2], "*** REMOTE IP 127.0.2.3 IN LIST, ALLOWED ***");
  // The unlocker's credentials are traced as level 1 as the last debug line.
  EXPECT_EQ(debug.back(), "authlevel: 1");
}

// One cell of the authentication matrix: user mode, credential query, path, and expected reason.
struct AuthCase {
  bool multiUser;
  const char* query;  // credentials
  const char* path;
  const char* reason;
};

class RemoteHandlerAuthTest : public remotetest::RemoteHandlerFixture,
                              public ::testing::WithParamInterface<AuthCase> {};

TEST_P(RemoteHandlerAuthTest, Matrix) {
  const AuthCase& c = GetParam();
  // Toggled per row, so one fixture covers both user modes.
  settings_.multiUser = c.multiUser;
  EXPECT_EQ(Get(std::string(c.path) + "?" + c.query).reason, c.reason)
      << (c.multiUser ? "multi " : "single ") << c.path << "?" << c.query;
}

// The cases show the rules: user names match in any case (ADMIN), a disabled user gets "no
// access", an unknown one "user not found", and no credentials count as a wrong password. The
// master password works only in single-user mode and with any name. In single-user mode the list's
// administrator still works, while the unlocker can unlock but not update.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteHandlerAuthTest,
    ::testing::Values(
        // No command word: the authentication reply.
        AuthCase{true, "s_username=admin&s_password=adminpw", "/", "OK"},
        AuthCase{true, "s_username=ADMIN&s_password=adminpw", "/", "OK"},
        AuthCase{true, "s_username=unlocker&s_password=unlockpw", "/", "OK"},
        AuthCase{true, "s_username=disabled&s_password=offpw", "/", "no access"},
        AuthCase{true, "s_username=admin&s_password=wrong", "/", "incorrect password"},
        AuthCase{true, "s_username=nobody&s_password=x", "/", "user not found"},
        AuthCase{true, "", "/", "incorrect password"},
        AuthCase{true, "s_password=masterpw", "/", "user not found"},  // master password: single-user only
        AuthCase{false, "s_username=whoever&s_password=masterpw", "/update", "Update initiated"},
        AuthCase{false, "s_username=unlocker&s_password=unlockpw", "/update",
                 "cant update, not authenticated"},
        AuthCase{false, "s_username=admin&s_password=adminpw", "/update",
                 "Update initiated"},  // falls back to the list
        AuthCase{false, "s_username=admin&s_password=wrong", "/", "incorrect password"},
        // Level rules of the commands.
        AuthCase{true, "s_username=admin&s_password=adminpw", "/update", "Update initiated"},
        AuthCase{true, "s_username=unlocker&s_password=unlockpw", "/update",
                 "cant update, not authenticated"},
        AuthCase{true, "s_username=unlocker&s_password=unlockpw", "/unlock", "unlocking"},
        AuthCase{true, "s_username=disabled&s_password=offpw", "/unlock", "cant Shutdown, not authenticated"},
        AuthCase{true, "s_username=admin&s_password=wrong", "/unlock", "cant Shutdown, not authenticated"}),
    brivak::test::NamedBy<AuthCase>([](const AuthCase& c) {
      // Builds a per-row test name from the user mode, path and query.
      return std::string(std::string(c.multiUser ? "multi_" : "single_") + c.path + "_" + c.query);
    }));

// The master password reaches /query, which the unlocker may not run, and the reply carries this
// station's internal address.
TEST_F(RemoteHandlerTest, SingleUserMasterPasswordOpensEveryCommand) {
  settings_.multiUser = false;
  const HttpReply reply = Get("/query?s_username=whoever&s_password=masterpw");
  EXPECT_EQ(reply.form, ReplyForm::Page);
  EXPECT_NE(reply.body.find("<internalip>127.0.2.50</internalip>"), std::string::npos);
}

// The rule applies only when this station's address equals the master address; elsewhere the
// unlocker may still unlock.
TEST_F(RemoteHandlerTest, OnlyAdminCanUnlockTheMasterStationItself) {
  settings_.onlyAdminCanUnlockMaster = true;
  EXPECT_EQ(Get(std::string("/unlock?") + kUnlockerCreds).reason, "unlocking");  // not the master
  // This station now counts as the master.
  settings_.theLocalIP = settings_.masterIP;
  EXPECT_EQ(Get(std::string("/unlock?") + kUnlockerCreds).reason, "cant Shutdown, not authenticated");
  EXPECT_EQ(Get(std::string("/unlock?") + kAdminCreds).reason, "unlocking");
  settings_.onlyAdminCanUnlockMaster = false;
  EXPECT_EQ(Get(std::string("/unlock?") + kUnlockerCreds).reason, "unlocking");
}

// Command words are taken from the path only; words inside decoded parameters, even "%2Fhalt", run
// nothing.
TEST_F(RemoteHandlerTest, CommandWordsInParametersRunNothing) {
  effects_.lockScreen = true;
  effects_.locked = true;
  const HttpReply reply =
      AdminGet("/remotemessage", "&mbody=please+%2Fhalt+and+/unlock+then+/lock+/standby&msubject=/query");
  EXPECT_EQ(reply.reason, "leaving msg...");
  EXPECT_EQ(reply.body, PageBody("leaving msg..."));
  EXPECT_EQ(effects_.Calls(), std::vector<std::string>{"Post:remotemessage"});
}

TEST_F(RemoteHandlerTest, QueryInParameterDoesNotTurnTheRequestIntoAQuery) {
  // "/query" in a parameter value does not turn the request into a status query.
  const HttpReply reply = AdminGet("/update", "&x=/query");
  EXPECT_EQ(reply.reason, "Update initiated");
  EXPECT_EQ(effects_.Calls(), std::vector<std::string>{});
}

TEST_F(RemoteHandlerTest, QueryInPathComesFirstAndAlone) {
  effects_.lockScreen = true;
  // /query in the path is performed by itself, and the other words are skipped even when they come
  // before it.
  const HttpReply reply = AdminGet("/unlock/query/lock");
  EXPECT_EQ(effects_.Calls(), std::vector<std::string>{"StatusFacts"});
  EXPECT_EQ(reply.form, ReplyForm::Page);
  // The status record is sent as a page whose text starts with the computer name.
  EXPECT_TRUE(reply.body.starts_with("<HTML><BODY><B>200 <computername>"));
}

TEST_F(RemoteHandlerTest, SeveralWordsInThePathRunInTheFixedOrder) {
  effects_.lockScreen = true;
  // Listed out of order on purpose: the fixed order is /lock, /update, /unlock, /standby.
  const HttpReply reply = AdminGet("/standby/unlock/update/lock");
  EXPECT_EQ(effects_.Calls(), (std::vector<std::string>{"LaunchLock", "Post:shutdown", "Standby"}));
  EXPECT_EQ(reply.reason, "Standing by..");
  EXPECT_EQ(reply.form, ReplyForm::Page);
  // Each performed word adds its own page to the body in order. The status line takes the last
  // word's reason.
  EXPECT_EQ(reply.body, PageBody("locked") + PageBody("Update initiated") + PageBody("unlocking") +
                            PageBody("Standing by.."));
  EXPECT_EQ(log_.Channel("log"),
            (std::vector<std::string>{
                "Locked by remote address 127.0.2.3", "Update by remote address 127.0.2.3",
                "Shutdown by remote address 127.0.2.3", "Standby by remote address 127.0.2.3"}));
}

TEST_F(RemoteHandlerTest, UnknownWordsGetTheAuthenticationReply) {
  // Words that are not commands, the bare root and a differently cased "/LOCK" all get only the
  // authentication reply. Matching is case-sensitive.
  for (const char* path : {"/readlog", "/shutdowncomp", "/", "/LOCK"}) {
    const HttpReply reply = AdminGet(path);
    EXPECT_EQ(reply.reason, "OK") << path;
    EXPECT_EQ(reply.form, ReplyForm::StatusOnly) << path;
    EXPECT_EQ(reply.body, "") << path;
  }
  EXPECT_TRUE(effects_.Calls().empty());
}

TEST_F(RemoteHandlerTest, ReplyForms) {
  const HttpReply page = AdminGet("/update");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.reason, "Update initiated");
  EXPECT_EQ(page.form, ReplyForm::Page);
  // The page form wraps "status reason" in bold HTML and ends with CRLF.
  EXPECT_EQ(page.body, "<HTML><BODY><B>200 Update initiated</B></BODY></HTML>\r\n");
  EXPECT_EQ(page.contentType, "");
  EXPECT_FALSE(page.nosniff);

  // A refused /query shows the status-only form: the reason travels in the status line and the
  // body is empty.
  const HttpReply status = Get(std::string("/query?") + kUnlockerCreds);
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.reason, "unauthenticated,  you are not admin");
  EXPECT_EQ(status.form, ReplyForm::StatusOnly);
  EXPECT_EQ(status.body, "");
  EXPECT_EQ(status.contentType, "");
  EXPECT_FALSE(status.nosniff);
}

TEST_F(RemoteHandlerTest, DataRepliesArePlainTextWithNosniff) {
  // The script text includes markup; the text/plain type with nosniff keeps a browser from
  // rendering it as HTML.
  WriteFile(ScriptPath(), "#!/bin/sh\necho <script>\n");
  const std::vector<std::string> data = {"/query",  "/listlayouts",      "/listlogs",
                                         "/getlog", "/viewupdatescript", "/getuserlist"};
  for (const std::string& path : data) {
    // The same date parameter serves /listlogs and /getlog; the other data commands must reply the
    // same way with it present.
    const HttpReply reply = AdminGet(path, "&date=1/5/2027");
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.form, ReplyForm::Page) << path;
    EXPECT_EQ(reply.contentType, "text/plain") << path;
    EXPECT_TRUE(reply.nosniff) << path;
    EXPECT_TRUE(reply.body.starts_with("<HTML><BODY><B>200 ")) << path;
    EXPECT_TRUE(reply.body.ends_with("</B></BODY></HTML>\r\n")) << path;
  }
  // Multi-line texts stay out of the status line.
  EXPECT_EQ(AdminGet("/viewupdatescript").reason, "OK");
  EXPECT_EQ(AdminGet("/query").reason, "OK");
}

TEST_F(RemoteHandlerTest, NonAsciiGoesOutAsQuestionMarks) {
  // A two-byte UTF-8 character in the host name; the split literal keeps "che" from being read as
  // more hex digits.
  effects_.facts.hostName =
      "K\xC3\xBC"
      "che";
  const HttpReply reply = AdminGet("/query");
  // The two bytes become one '?', giving "K?che".
  EXPECT_NE(reply.body.find("<computername>K?che</computername>"), std::string::npos);
}

TEST_F(RemoteHandlerTest, StatusRecordFromSettingsConfigAndFacts) {
  effects_.locked = true;
  // The expected numbers are whole thousandths of the inputs: 61999 gives idle time 61 and 3600500
  // gives uptime 3600. Locktime 600 matches 3600500 minus 3000000 in the same unit.
  effects_.facts = StatusFacts{"WS-12", 61999, 3'600'500, 17, 3'000'000, true};
  const HttpReply reply = AdminGet("/query");
  // The fields are separated by a bare CR, with no LF. The IP, MAC, user, version, master IP and
  // layout come from the fixture's settings and configuration.
  EXPECT_EQ(reply.body,
            PageBody("<computername>WS-12</computername>\r<internalip>127.0.2.50</internalip>\r"
                     "<mac>00112233AABB</mac>\r<group>(n/a)</group>\r<status>Locked</status>\r"
                     "<idletime>61</idletime>\r<uptime>3600</uptime>\r<currentuser>alice</currentuser>\r"
                     "<brivakversion>3.1.0.0</brivakversion>\r<comments>comment</comments>\r"
                     "<masterip>127.0.9.9</masterip>\r<layout>bluegeneric.html</layout>\r<rdp>-1</rdp>\r"
                     "<cpu>17</cpu>\r<ram>0</ram>\r<locktime>600</locktime>"));
  // While shutting down, the status reads "Unlocking" even though locked is still set.
  effects_.shuttingDown = true;
  EXPECT_NE(AdminGet("/query").body.find("<status>Unlocking</status>"), std::string::npos);
}

TEST_F(RemoteHandlerTest, GuessingIsSlowedButTheReplyStaysTheSame) {
  std::vector<long long> delays;
  for (int i = 0; i < 6; ++i) {
    const HttpReply reply = Get("/unlock?s_username=admin&s_password=guess" + std::to_string(i));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.reason, "cant Shutdown, not authenticated");
    EXPECT_EQ(reply.body, PageBody("cant Shutdown, not authenticated"));
    delays.push_back(reply.delay.count());
  }
  // The first three failures are free. After that the hold-back doubles: 250, 500, 1000 ms. The
  // reply text never changes, so only the timing reveals the count.
  EXPECT_EQ(delays, (std::vector<long long>{0, 0, 0, 250, 500, 1000}));
  // Requests without a command word count too (the reply tells either way).
  EXPECT_EQ(Get("/?s_username=admin&s_password=x").delay, milliseconds(2000));
  // Another user or another address is not affected; the right password is answered at once and
  // resets its own key.
  EXPECT_EQ(Get("/?s_username=ghost&s_password=x").delay, milliseconds(0));
  EXPECT_EQ(Get("/unlock?s_username=admin&s_password=x", "127.0.3.4").delay, milliseconds(0));
  // The right password is answered at once and resets the administrator's count, so the next wrong
  // guess is free again.
  EXPECT_EQ(Get(std::string("/unlock?") + kAdminCreds).delay, milliseconds(0));
  EXPECT_EQ(Get("/unlock?s_username=admin&s_password=again").delay, milliseconds(0));
}

TEST_F(RemoteHandlerTest, AnUnlockUsersSuccessDoesNotLiftTheDelayOnTheAdministrator) {
  for (int i = 0; i < 5; ++i) Get("/unlock?s_username=admin&s_password=guess" + std::to_string(i));
  // The unlocker's success resets only the unlocker's own key.
  EXPECT_EQ(Get(std::string("/unlock?") + kUnlockerCreds).delay, milliseconds(0));
  // The administrator's sixth failure still waits 1000 ms, as it would without the interruption.
  EXPECT_EQ(Get("/unlock?s_username=admin&s_password=guess5").delay, milliseconds(1000));
}

TEST_F(RemoteHandlerTest, SingleUserGuessesAreAimedAtTheAdministratorWhateverTheName) {
  // Single-user mode has no names to tell apart, so every name counts against the administrator's
  // key.
  settings_.multiUser = false;
  std::vector<long long> delays;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    delays.push_back(Get(std::string("/unlock?s_username=") + name + "&s_password=wrong").delay.count());
  }
  // Five different names still climb the same schedule: 0, 0, 0, 250, 500.
  EXPECT_EQ(delays, (std::vector<long long>{0, 0, 0, 250, 500}));
  // The master password clears the administrator's key.
  EXPECT_EQ(Get("/unlock?s_username=zz&s_password=masterpw").reason, "unlocking");
  EXPECT_EQ(Get("/unlock?s_username=a&s_password=wrong").delay, milliseconds(0));
}

// Each refused unlock posts "badpass" to the lock with the peer address, an origin and a wait in
// whole seconds.
TEST_F(RemoteHandlerTest, RefusedUnlockTellsTheLockItsOriginAndWait) {
  effects_.lockScreen = true;
  struct Case {
    const char* ip;
    GuessOrigin origin;
  };
  for (const Case& c :
       {Case{kRemote, GuessOrigin::kRemote}, Case{"127.0.0.5", GuessOrigin::kRemote},
        Case{"127.0.0.1", GuessOrigin::kLocal}, Case{"0:0:0:0:0:0:0:1", GuessOrigin::kLocal}}) {
    // Widened so all four addresses pass the address check.
    settings_.allowedRemoteIPs = "127.0.*.*";
    std::vector<int> waits;
    for (int i = 0; i < 5; ++i) {
      Get("/unlock?s_username=admin&s_password=no" + std::to_string(i), c.ip);
      const std::optional<LockCommand> posted = effects_.queue.TryTake();
      ASSERT_TRUE(posted) << c.ip;
      EXPECT_EQ(posted->word, "badpass");
      EXPECT_EQ(posted->origin, c.origin) << c.ip;
      EXPECT_EQ(posted->address, c.ip);
      waits.push_back(posted->waitSeconds);
    }
    // The 250 ms and 500 ms hold-backs of the fourth and fifth failures both round up to 1 second.
    EXPECT_EQ(waits, (std::vector<int>{0, 0, 0, 1, 1})) << c.ip;
  }
}

TEST_F(RemoteHandlerTest, LockPageOnLoopbackIsHeldBackAtMostThreeSeconds) {
  milliseconds last{0};
  // On the loopback address the hold-back stops growing at 3000 ms, even after 20 failures.
  for (int i = 0; i < 20; ++i) last = Get("/unlock?s_username=admin&s_password=no", "127.0.0.1").delay;
  EXPECT_EQ(last, milliseconds(3000));
}

TEST_F(RemoteHandlerTest, SelfTestWithoutCredentialsIsNotCounted) {
  // A request with neither name nor password is not a guess, so it is never held back.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Get("/?", "127.0.0.1").delay, milliseconds(0));
}

// The lock page sends its credentials in a form-encoded POST body rather than the query.
TEST_F(RemoteHandlerTest, PostFormBodyCarriesTheLockPageCredentials) {
  effects_.lockScreen = true;
  const HttpReply reply =
      handler_.Handle(HttpRequest{"POST", "/unlock", "s_username=unlocker&s_password=unlockpw",
                                  "application/x-www-form-urlencoded", "127.0.0.1"});
  EXPECT_EQ(reply.reason, "unlocking");
  EXPECT_EQ(effects_.Calls(), std::vector<std::string>{"Post:shutdown"});
}

TEST_F(RemoteHandlerTest, ErrorEscapingACommandGives500AndStopsTheRest) {
  // No user list file: /getuserlist fails; /unlock after it is not performed.
  std::filesystem::remove(users_.Path());
  settings_.multiUser = false;
  effects_.lockScreen = true;
  // In single-user mode the master password needs no user list. /getuserlist then fails on the
  // missing file before /unlock is reached.
  const HttpReply reply = Get("/getuserlist/unlock?s_password=masterpw");
  EXPECT_EQ(reply.status, 500);
  // The 500 body is the error's own message, which names the missing file.
  EXPECT_EQ(reply.body, "Cannot open file \"" + users_.Path() + "\".");
  EXPECT_TRUE(effects_.Calls().empty());
  const auto debug = log_.Channel("debug");
  ASSERT_GE(debug.size(), 2u);
  // The error is traced as a debug header line, then an indented "EX:" line with the same message.
  EXPECT_EQ(debug[debug.size() - 2], "frmBrivak:httpCommandError");
  EXPECT_EQ(debug.back(), "  EX: Cannot open file \"" + users_.Path() + "\".");
}

// Handle catches an exception from any source, here the log sink, and turns it into a 500 reply.
TEST_F(RemoteHandlerTest, HandleNeverThrows) {
  class ThrowingSink : public test::RecordingLogSink {
   public:
    // Every day-log write throws; the other channels still record.
    void WriteLog(std::string_view) override { throw std::runtime_error("disk full"); }
  } sink;
  RemoteCommandHandler handler(
      config_, [this] { return settings_; }, users_, effects_, sink, guesses_);
  HttpReply reply;
  EXPECT_NO_THROW(
      reply = handler.Handle(HttpRequest{"GET", std::string("/update?") + kUnlockerCreds, "", "", kRemote}));
  EXPECT_EQ(reply.status, 500);
  // The body is the exception's message.
  EXPECT_EQ(reply.body, "disk full");
}

}  // namespace
}  // namespace brivak::core

namespace brivak::core {
namespace {

TEST(RemoteSettingsSnapshotTest, CopiesTheFieldsTheHandlerReads) {
  platform::MemoryRegistryStore registry;
  test::RecordingLogSink log;
  TBrivakSettings settings(SettingsContext{registry, brivak::test::Disk(), log, "/opt/brivak/",
                                           "/home/a/.brivak/", "127.0.5.5", "/usr/lib"});
  settings.Security.MultiUser = true;
  settings.Security.passwordHash = "abc";
  settings.Security.masterIP = "127.0.5.1";
  settings.Security.AllowRemoteUnlocking = true;
  settings.Security.AllowedRemoteIPs = "127.0.5.*";
  settings.Security.OnlyAdminCanUnlockMaster = true;
  settings.General.LayoutFile = "/home/a/.brivak/layouts/slf/simple.slf";
  settings.Logging.LogBadPasswords = true;
  settings.Logging.LogUserWhoUnlocked = true;
  // theLocalIP comes from the second argument, not from the settings' context.
  const RemoteSettingsSnapshot s = MakeRemoteSettingsSnapshot(settings, "127.0.5.7");
  EXPECT_TRUE(s.multiUser);
  EXPECT_EQ(s.passwordHash, "abc");
  EXPECT_EQ(s.masterIP, "127.0.5.1");
  EXPECT_TRUE(s.allowRemoteUnlocking);
  EXPECT_EQ(s.allowedRemoteIPs, "127.0.5.*");
  EXPECT_TRUE(s.onlyAdminCanUnlockMaster);
  EXPECT_EQ(s.layoutFile, "/home/a/.brivak/layouts/slf/simple.slf");
  EXPECT_TRUE(s.logBadPasswords);
  EXPECT_TRUE(s.logUserWhoUnlocked);
  EXPECT_EQ(s.theLocalIP, "127.0.5.7");
}

}  // namespace
}  // namespace brivak::core

namespace brivak::core {
namespace {

// RefusePlainRemote: a plain HTTP command from another computer gets the reason and a security
// event, and nothing else happens; TLS, this computer's own lock page and the setting off work as
// before.
TEST_F(RemoteHandlerTest, RefusePlainRemoteTurnsAwayPlainCommandsFromOtherComputersOnly) {
  // refuse is the setting, secure marks a TLS request, and refused is the expected outcome.
  struct Case {
    bool refuse;
    bool secure;
    const char* ip;
    bool refused;
  };
  // Only plain requests from non-loopback addresses with the setting on are refused. TLS, both
  // loopback forms and the setting off all lock normally.
  const Case cases[] = {
      {true, false, kRemote, true},
      {true, false, "127.0.3.9", true},
      {true, true, kRemote, false},
      {true, false, "127.0.0.1", false},
      {true, false, "0:0:0:0:0:0:0:1", false},
      {false, false, kRemote, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ip) + (c.secure ? " tls" : " plain") + (c.refuse ? " refuse" : ""));
    // Cleared per case, so each case checks only its own calls.
    effects_.ClearCalls();
    settings_.refusePlainRemote = c.refuse;
    HttpRequest request{"GET", std::string("/lock?") + kAdminCreds, "", "", c.ip};
    request.secure = c.secure;
    const HttpReply reply = handler_.Handle(request);
    if (c.refused) {
      // A refused request answers status-only with the fixed reason and records one security event
      // naming the address.
      EXPECT_EQ(reply.reason, kPlainRefused);
      EXPECT_EQ(reply.form, ReplyForm::StatusOnly);
      EXPECT_EQ(effects_.Calls(), std::vector<std::string>{
                                      std::string("SecurityEvent:Plain HTTP command refused from ") + c.ip});
    } else {
      EXPECT_NE(reply.reason, kPlainRefused);
      // An accepted request performs /lock as usual.
      EXPECT_EQ(effects_.Calls(), std::vector<std::string>{"LaunchLock"});
    }
  }
}

}  // namespace
}  // namespace brivak::core
