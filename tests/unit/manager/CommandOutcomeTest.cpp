/*
 * Checks how the manager reads a locker's HTTP reply to a command. ClassifyReply gives Done,
 * Refused, Failed or NoEffect with a display text. For commands where a bare "OK" may mean either
 * a refused address or an allowed request that did nothing, it flags an address probe, and
 * ResolveWithProbe settles the outcome from the same locker's answer to /query. OutcomeLine,
 * CountsText and AdminLine turn outcomes into the lines shown to users.
 */
#include "manager/core/commands/CommandOutcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivak::manager {
namespace {

using O = HttpLookupResult::Outcome;

// A locker's page reply: the text in the body's one line, "OK" in the status line.
HttpLookupResult Page(const std::string& text) {
  // Wraps the text as a locker's page does, in one bold line after "200 " and ending in CRLF. The
  // rows show ClassifyReply takes the inner text back out and drops trailing CRLFs but keeps inner
  // ones.
  return {O::Ok, 200, "OK", "<HTML><BODY><B>200 " + text + "</B></BODY></HTML>\r\n", {}};
}
// A status-only reply: the text in the status line, no body.
HttpLookupResult StatusOnly(const std::string& text) { return {O::Ok, 200, text, "", {}}; }
// A 200 reply whose status reason is "OK" and whose body is empty.
HttpLookupResult EmptyOk() { return StatusOnly("OK"); }

struct ReplyCase {
  std::string command;
  HttpLookupResult reply;
  Outcome outcome;
  std::string text;
};

// Puts the reason and the body into failure messages so that a failing row can be told apart.
std::string Describe(const ReplyCase& c) {
  return c.command + " <" + c.reply.reason + "|" + c.reply.body + ">";
}

// Every reply text a locker gives to the commands, as the manager receives it.
TEST(CommandOutcomeTest, EveryReplyOfTheLockerIsDoneOrRefused) {
  const std::string status = "<computername>PC1</computername>\r<internalip>127.0.0.2</internalip>";
  // Whether a locker puts its text in the body or in the status line differs by command and even
  // by reply, so both shapes appear. For example lock refuses in the status line but unlock in a
  // page, and ClassifyReply must find the text in either.
  const std::vector<ReplyCase> cases = {
      {"query", Page(status), Outcome::Done, status},
      {"query", StatusOnly("unauthenticated,  you are not admin"), Outcome::Refused, "unauthenticated,  you are not admin"},
      {"listlayouts", Page("<layoutlist>/l/a.slf\r\n</layoutlist>"), Outcome::Done, "<layoutlist>/l/a.slf\r\n</layoutlist>"},
      {"listlayouts", Page("<layoutlist></layoutlist>"), Outcome::Done, "<layoutlist></layoutlist>"},
      {"listlayouts", StatusOnly("unauthenticated"), Outcome::Refused, "unauthenticated"},
      {"listlogs", Page("<loglist>1,5,12,</loglist>\r\n"), Outcome::Done, "<loglist>1,5,12,</loglist>"},
      {"listlogs", Page("<loglist></loglist>\r\n"), Outcome::Done, "<loglist></loglist>"},
      {"listlogs", StatusOnly("unauthenticated"), Outcome::Refused, "unauthenticated"},
      {"getlog", Page("10:00 Locked by remote address 127.0.0.1\r\n"), Outcome::Done, "10:00 Locked by remote address 127.0.0.1"},
      {"getlog", Page("No log file for 1/2/2026"), Outcome::Done, "No log file for 1/2/2026"},
      {"getlog", StatusOnly("unauthenticated"), Outcome::Refused, "unauthenticated"},
      {"lock", Page("locked"), Outcome::Done, "locked"},
      {"lock", StatusOnly("cant lock, not authenticated"), Outcome::Refused, "cant lock, not authenticated"},
      {"changelayout", Page("locked"), Outcome::Done, "locked"},
      {"changelayout", Page("cant lock, not authenticated"), Outcome::Refused, "cant lock, not authenticated"},
      {"viewupdatescript", Page("#!/bin/sh\r\necho hi\r\n"), Outcome::Done, "#!/bin/sh\r\necho hi"},
      {"viewupdatescript", Page("The file /opt/b/update.sh does not exist."), Outcome::Done,
       "The file /opt/b/update.sh does not exist."},
      {"viewupdatescript", Page("cant view script, not authenticated"), Outcome::Refused, "cant view script, not authenticated"},
      {"runupdatescript", StatusOnly("Script was run."), Outcome::Done, "Script was run."},
      {"runupdatescript", Page("cant run update script, not authenticated"), Outcome::Refused,
       "cant run update script, not authenticated"},
      {"update", Page("Update initiated"), Outcome::Done, "Update initiated"},
      {"update", StatusOnly("cant update, not authenticated"), Outcome::Refused, "cant update, not authenticated"},
      {"halt", Page("OK, halting."), Outcome::Done, "OK, halting."},
      {"halt", Page("cant halt, not authenticated"), Outcome::Refused, "cant halt, not authenticated"},
      {"getuserlist", Page("<userlist>[bob]\r\nPermissions=1\r\n</userlist>"), Outcome::Done,
       "<userlist>[bob]\r\nPermissions=1\r\n</userlist>"},
      {"getuserlist", Page("cant fetch user list, not authenticated"), Outcome::Refused, "cant fetch user list, not authenticated"},
      {"unlock", Page("unlocking"), Outcome::Done, "unlocking"},
      {"unlock", Page("cant Shutdown, not authenticated"), Outcome::Refused, "cant Shutdown, not authenticated"},
      {"standby", Page("Standing by.."), Outcome::Done, "Standing by.."},
      {"standby", Page("Cant Standby, not authenticated"), Outcome::Refused, "Cant Standby, not authenticated"},
      {"hibernate", Page("Hibernating..."), Outcome::Done, "Hibernating..."},
      {"hibernate", Page("Cant Hibernbate, not authenticated"), Outcome::Refused, "Cant Hibernbate, not authenticated"},
      {"remotemessage", Page("leaving msg..."), Outcome::Done, "leaving msg..."},
      {"remotemessage", Page("Cant message, not authenticated"), Outcome::Refused, "Cant message, not authenticated"},
      // The credential check's texts, left when no command word is recognised.
      {"readlog", StatusOnly("user not found"), Outcome::Refused, "user not found"},
      {"shutdowncomp", StatusOnly("incorrect password"), Outcome::Refused, "incorrect password"},
      {"readlog", StatusOnly("no access"), Outcome::Refused, "no access"},
  };
  for (const ReplyCase& c : cases) {
    const CommandOutcome got = ClassifyReply(c.command, c.reply);
    EXPECT_EQ(OutcomeWord(got.outcome), OutcomeWord(c.outcome)) << Describe(c);
    EXPECT_EQ(got.text, c.text) << Describe(c);
    EXPECT_FALSE(got.needsAddressProbe) << Describe(c);
    if (c.outcome == Outcome::Refused) EXPECT_EQ(got.refusal, Refusal::Credentials) << Describe(c);
  }
}

// A refused address gets the empty "OK": for a command whose allowed replies are never that, it
// reads as refused at once.
TEST(CommandOutcomeTest, EmptyOkIsTheAddressFilterForCommandsThatAlwaysSaySomething) {
  // Every one of these commands answered with text in the rows above, so the bare "OK" is taken at
  // once as the address filter, and the text points the user to the allowed addresses.
  for (const std::string command : {"query", "listlayouts", "listlogs", "lock", "changelayout", "viewupdatescript",
                                    "update", "halt", "getuserlist", "unlock", "standby", "hibernate", "remotemessage"}) {
    const CommandOutcome got = ClassifyReply(command, EmptyOk());
    EXPECT_EQ(got.outcome, Outcome::Refused) << command;
    EXPECT_EQ(got.refusal, Refusal::AddressFilter) << command;
    EXPECT_FALSE(got.needsAddressProbe) << command;
    EXPECT_NE(got.text.find("allowed addresses"), std::string::npos) << got.text;
  }
}

// Where an allowed request may also get the empty "OK", the same locker's answer to "/query"
// tells the two apart.
TEST(CommandOutcomeTest, AmbiguousEmptyOkIsResolvedByTheQueryProbe) {
  struct Case {
    std::string command;
    Outcome allowed;  // the outcome when the probe shows the address is allowed
    std::string allowedText;
  };
  const std::vector<Case> cases = {
      {"runupdatescript", Outcome::Failed, "OK (nothing was run: the locker has no update script)"},
      {"getlog", Outcome::Failed,
       "OK (no log was sent: the locker is serving another log, or could not read this one)"},
      // Words the locker does not know: it checked the credentials and did nothing else.
      {"readlog", Outcome::NoEffect, "OK (the locker has no such command: nothing was done there)"},
      {"shutdowncomp", Outcome::NoEffect, "OK (the locker has no such command: nothing was done there)"},
  };
  for (const Case& c : cases) {
    const CommandOutcome first = ClassifyReply(c.command, EmptyOk());
    // The first result only flags the probe; the caller must ask /query of the same locker and
    // pass that reply, with this result, to ResolveWithProbe.
    ASSERT_TRUE(first.needsAddressProbe) << c.command;
    EXPECT_NE(first.outcome, Outcome::Done) << "never done before the probe: " << c.command;

    // An empty OK to /query as well means the address is filtered, as /query answers an allowed
    // address with text.
    const CommandOutcome refused = ResolveWithProbe(c.command, first, EmptyOk());
    EXPECT_EQ(refused.outcome, Outcome::Refused) << c.command;
    EXPECT_EQ(refused.refusal, Refusal::AddressFilter) << c.command;

    // Any probe reply with text, the status page or even a credential refusal, shows the address
    // passed the filter, so the first empty reply was allowed and did nothing.
    for (const HttpLookupResult& probe : {Page("<computername>PC</computername>"),
                                          StatusOnly("unauthenticated,  you are not admin")}) {
      const CommandOutcome allowed = ResolveWithProbe(c.command, first, probe);
      EXPECT_EQ(allowed.outcome, c.allowed) << c.command;
      EXPECT_EQ(allowed.text, c.allowedText) << c.command;
      EXPECT_FALSE(allowed.needsAddressProbe);
    }
    const CommandOutcome unreachable =
        ResolveWithProbe(c.command, first, HttpLookupResult{O::ConnectTimeout, 0, "", "", ""});
    EXPECT_EQ(unreachable.outcome, Outcome::Failed) << c.command;
  }
}

TEST(CommandOutcomeTest, TransportErrorsAndStrangeRepliesFail) {
  struct Case {
    HttpLookupResult reply;
    std::string text;
  };
  // Transport errors give their error text, or a generic one, then the locker's address in
  // parentheses. A non-200 status shows the body, or the reason when the body is empty. A 200 text
  // that lock never gives, even another command's, is unexpected, and an empty one reads
  // "(empty)".
  const std::vector<Case> cases = {
      {{O::ConnectTimeout, 0, "", "", ""}, "Connection timed out (127.0.0.9)"},
      {{O::ReadTimeout, 0, "", "", ""}, "No reply in time (127.0.0.9)"},
      {{O::Failed, 0, "", "", "Connection refused"}, "Connection refused (127.0.0.9)"},
      {{O::Failed, 0, "", "", ""}, "Request failed (127.0.0.9)"},
      {{O::Ok, 500, "Internal Server Error", "no such file", ""}, "HTTP error 500: no such file (127.0.0.9)"},
      {{O::Ok, 404, "Not Found", "", ""}, "HTTP error 404: Not Found (127.0.0.9)"},
      {Page("lock ok!"), "unexpected reply: lock ok!"},
      {StatusOnly("Standing by.."), "unexpected reply: Standing by.."},  // another command's text
      {{O::Ok, 200, "", "", ""}, "unexpected reply: (empty)"},
  };
  for (const Case& c : cases) {
    // The third argument is the locker's address, used only in the transport and HTTP error texts.
    const CommandOutcome got = ClassifyReply("lock", c.reply, "127.0.0.9");
    EXPECT_EQ(got.outcome, Outcome::Failed) << c.text;
    EXPECT_EQ(got.text, c.text);
  }
}

TEST(CommandOutcomeTest, LinesAndCounts) {
  // OutcomeLine puts the outcome's word and a colon before the text.
  EXPECT_EQ(OutcomeLine(ClassifyReply("lock", Page("locked"))), "done: locked");
  EXPECT_EQ(OutcomeLine(ClassifyReply("lock", StatusOnly("cant lock, not authenticated"))),
            "refused: cant lock, not authenticated");
  OutcomeCounts counts;
  // The "without effect" part is left out while its count is 0.
  for (Outcome o : {Outcome::Done, Outcome::Done, Outcome::Refused, Outcome::Failed, Outcome::Done}) counts.Add(o);
  EXPECT_EQ(CountsText(counts), "3 done, 1 refused, 1 failed");
  EXPECT_EQ(counts.Total(), 5u);
  // Unlike the bare status "OK", a page reading OK for an unknown command word is NoEffect at
  // once, with no probe.
  counts.Add(ClassifyReply("shutdowncomp", Page("OK")).outcome);
  EXPECT_EQ(CountsText(counts), "3 done, 1 refused, 1 failed, 1 without effect");
  EXPECT_EQ(OutcomeLine(ClassifyReply("readlog", Page("OK"))),
            "no effect: OK (the locker has no such command: nothing was done there)");
}

// The log panel's line for administrators says what happened to which computer, in words.
TEST(CommandOutcomeTest, AdminLinesSpeakToAdministrators) {
  const std::string target = "SIM-0001 (127.0.0.5)";
  CommandOutcome credentials{Outcome::Refused, Refusal::Credentials, "cant lock, not authenticated", false};
  CommandOutcome filter{Outcome::Refused, Refusal::AddressFilter, "OK", false};
  struct Case {
    const char* command;
    CommandOutcome outcome;
    const char* line;
  };
  // Each outcome has its own wording. Done names the result, and a refusal names its cause by the
  // kind of refusal, not by the text. A failure appends the text after a colon, and NoEffect
  // quotes the command word.
  const Case cases[] = {
      {"lock", {Outcome::Done, Refusal::None, "locked", false}, "Locked SIM-0001 (127.0.0.5)"},
      {"unlock", {Outcome::Done, Refusal::None, "unlocking", false}, "Unlocked SIM-0001 (127.0.0.5)"},
      {"standby",
       {Outcome::Done, Refusal::None, "Standing by..", false},
       "Stand-by started on SIM-0001 (127.0.0.5)"},
      {"lock", credentials,
       "Not allowed to lock SIM-0001 (127.0.0.5): the user name or password of this manager is not accepted "
       "there"},
      {"runupdatescript", filter,
       "Not allowed to run the update script on SIM-0001 (127.0.0.5): this manager's address is not among "
       "its "
       "allowed addresses"},
      {"hibernate",
       {Outcome::Failed, Refusal::None, "Connection timed out (127.0.0.5)", false},
       "Could not hibernate SIM-0001 (127.0.0.5): Connection timed out (127.0.0.5)"},
      {"readlog",
       {Outcome::NoEffect, Refusal::None, "OK", false},
       "SIM-0001 (127.0.0.5) has no \"readlog\" command: nothing happened"},
  };
  for (const Case& c : cases) EXPECT_EQ(AdminLine(c.command, target, c.outcome), c.line) << c.command;
}

}  // namespace
}  // namespace brivak::manager
