/*
 * Tests how locker commands become URLs and request targets, and how related texts are built and
 * read. Each target is parsed back with the locker's own request parser through ParseTarget, so
 * the fields are checked as the receiving side would see them. The tests cover field order and the
 * masked log form of a URL, and check that odd values survive unchanged without adding fields or
 * touching the path. They also cover unsafe hosts and command words being refused, shutdown flag
 * texts with their limits, and reading and matching of layout lists.
 */
#include "manager/core/commands/CommandUrls.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "proj/core/remote/RemoteParams.h"

namespace brivak::manager {
namespace {

// Wraps the target in a GET request so RequestParams parses it exactly as the locker's handler
// would.
core::RequestParams ParseTarget(const std::string& target) {
  core::HttpRequest request;
  request.method = "GET";
  request.target = target;
  return core::RequestParams::FromRequest(request);
}

// Port 8777 is fixed and the fields come in the order user, password, params; the safe form shows
// seven asterisks for the six-letter "secret", so the mask does not give away the password's
// length.
TEST(CommandUrlsTest, StandbyUrlHasThreeFieldsInOrderAndTheLogFormMasksThePassword) {
  const Credentials login{"admin", "secret"};
  EXPECT_EQ(MakeCommandURL("127.0.0.7", StandbyCommand(), login),
            "http://127.0.0.7:8777/standby?s_username=admin&s_password=secret&params=");
  EXPECT_EQ(MakeSafeURL("127.0.0.7", StandbyCommand(), login),
            "http://127.0.0.7:8777/standby?s_username=admin&s_password=*******&params=");
}

// Odd values travel through the locker's own parser unchanged, and never reach the path.
TEST(CommandUrlsTest, EveryValueRoundTripsThroughTheLockersParser) {
  // Each value holds a URL delimiter (&, =, ?, #, /), an escape character (%, +), non-ASCII text,
  // control characters or nothing at all, and serves as user name, password stem and every
  // trailing field.
  const std::vector<std::string> odd = {
      "two words",        "a&s_password=x",  "k=v",           "1+1",     "100%",       "%41",
      "Grüße, 日本",       "/halt",           "?query#frag",   "",        "line\r\nbreak", "tab\there",
      "C:\\L\\my file.slf", "\"quoted\"",     "~._-*@!$'()"};
  for (const std::string& value : odd) {
    const Credentials login{value, value + "pw"};
    const std::optional<CommandCall> message = RemoteMessageCommand(value, value, value + "!");
    ASSERT_TRUE(message);
    // Three call shapes per value: a message with three trailing fields and LayoutCommand with
    // each setting of its flag.
    for (const CommandCall& call : {*message, LayoutCommand(value, true), LayoutCommand(value, false)}) {
      const std::string target = MakeCommandTarget(call, login);
      // The path must be exactly the command word, so no value can reach or alter it.
      EXPECT_EQ(core::RequestPath(target), "/" + call.command) << target;
      const core::RequestParams params = ParseTarget(target);
      EXPECT_EQ(params.Get("s_username"), value) << target;
      EXPECT_EQ(params.Get("s_password"), value + "pw") << target;
      // These calls carry their values as named trailing fields, so params stays empty.
      EXPECT_EQ(params.Get("params"), "") << target;
      for (const auto& [name, expected] : call.trailing) EXPECT_EQ(params.Get(name), expected) << target;
      // Only the fields that were meant: a value cannot add one.
      EXPECT_EQ(params.Fields().size(), 3 + call.trailing.size()) << target;
    }
  }
}

TEST(CommandUrlsTest, MessageFieldsArriveUnderTheirNames) {
  // An ampersand, a percent sign and CR/LF check that each message part arrives intact under
  // mfrom, msubject and mbody.
  const std::optional<CommandCall> call = RemoteMessageCommand("Ann & Bob", "Re: 50% off", "line1\r\nline2");
  ASSERT_TRUE(call);
  const core::RequestParams params = ParseTarget(MakeCommandTarget(*call, {"u", "p"}));
  EXPECT_EQ(params.Get("mfrom"), "Ann & Bob");
  EXPECT_EQ(params.Get("msubject"), "Re: 50% off");
  EXPECT_EQ(params.Get("mbody"), "line1\r\nline2");
}

TEST(CommandUrlsTest, AnEmptyMessageIsNeverSent) {
  // An empty body gives nullopt, so callers must check the optional before building a target.
  EXPECT_FALSE(RemoteMessageCommand("me", "subject", "").has_value());
}

TEST(CommandUrlsTest, TheSafeUrlNeverHoldsThePassword) {
  // '@' and the space would be percent-encoded in a URL, so the check looks for the encoded form
  // of the password.
  const Credentials login{"admin", "p@ss word"};
  const std::string safe = MakeSafeURL("127.0.0.1", LockCommand(), login);
  EXPECT_EQ(safe.find("p%40ss"), std::string::npos);
  // Masking a raw target gives the same text as the safe URL after its scheme, host and port, so
  // both ways of masking agree.
  EXPECT_EQ(core::MaskPasswordInTarget(MakeCommandTarget(LockCommand(), login)),
            safe.substr(std::string("http://127.0.0.1:8777").size()));
}

TEST(CommandUrlsTest, CommandWordsAndParams) {
  struct Case {
    CommandCall call;
    std::string command;
    std::string params;
  };
  // Only RunUpdateScriptCommand fills params, with "flags=hidden" or "flags=" according to its
  // argument.
  const std::vector<Case> cases = {
      {QueryCommand(), "query", ""},
      {LockCommand(), "lock", ""},
      {UnlockCommand(), "unlock", ""},
      {StandbyCommand(), "standby", ""},
      {HibernateCommand(), "hibernate", ""},
      {HaltCommand(), "halt", ""},
      {ListLayoutsCommand(), "listlayouts", ""},
      {GetUserListCommand(), "getuserlist", ""},
      {ViewUpdateScriptCommand(), "viewupdatescript", ""},
      {RunUpdateScriptCommand(true), "runupdatescript", "flags=hidden"},
      {RunUpdateScriptCommand(false), "runupdatescript", "flags="},
  };
  for (const Case& c : cases) {
    const std::string target = MakeCommandTarget(c.call, {"a", "b"});
    EXPECT_EQ(core::RequestPath(target), "/" + c.command);
    EXPECT_EQ(ParseTarget(target).Get("params"), c.params) << c.command;
  }
}

TEST(CommandUrlsTest, UnsafeHostsAndCommandWordsAreRefused) {
  // An empty host, one with a path, query, port or fragment, one with a space and one starting
  // with a dash each throw instead of yielding a URL.
  for (const char* host : {"", "127.0.0.1/halt?", "127.0.0.1:80", "a b", "-x", "127.0.0.1#"}) {
    EXPECT_THROW(MakeCommandURL(host, LockCommand(), {"a", "b"}), std::invalid_argument) << host;
  }
  CommandCall call = LockCommand();
  // Path traversal or a query in the command word is refused at target level too, so the path is
  // always one plain word.
  call.command = "lock/../halt";
  EXPECT_THROW(MakeCommandTarget(call, {"a", "b"}), std::invalid_argument);
  call.command = "lock?x=1";
  EXPECT_THROW(MakeCommandTarget(call, {"a", "b"}), std::invalid_argument);
}

TEST(CommandUrlsTest, ShutdownFlagTexts) {
  struct Case {
    ShutdownOptions options;
    std::string flags;
  };
  // Read from the rows: the first flag adds -f, the second the quoted comment, the third -t with
  // seconds; Hibernate adds no action word but keeps -f, hence the leading space; seconds 100000
  // become 9999 and -4 becomes 0, and quotes and CR/LF are dropped from the comment.
  const std::vector<Case> cases = {
      {{ShutdownAction::Restart, true, true, "bye", true, 30}, "-r -f -c \"bye\" -t 30"},
      {{ShutdownAction::Sleep, false, false, "", false, 0}, ""},
      {{ShutdownAction::None, false, false, "", false, 0}, ""},
      {{ShutdownAction::LogOff, false, false, "", false, 0}, "-l"},
      {{ShutdownAction::Shutdown, false, false, "", true, 0}, "-s -t 0"},
      {{ShutdownAction::Hibernate, true, false, "ignored", false, 5}, " -f"},
      // The comment stays one quoted argument; seconds stay within the dialog's range.
      {{ShutdownAction::Shutdown, false, true, "a\" -t 1 \"b\r\n", true, 100000}, "-s -c \"a -t 1 b\" -t 9999"},
      {{ShutdownAction::Restart, false, false, "", true, -4}, "-r -t 0"},
  };
  // The flag text alone first; below, ShutdownCommand sends it as "flags=..." under /shutdowncomp.
  for (const Case& c : cases) EXPECT_EQ(ShutdownFlagText(c.options), c.flags);

  const std::string target = MakeCommandTarget(ShutdownCommand(cases[0].options), {"a", "b"});
  EXPECT_EQ(core::RequestPath(target), "/shutdowncomp");
  EXPECT_EQ(ParseTarget(target).Get("params"), "flags=-r -f -c \"bye\" -t 30");
}

TEST(CommandUrlsTest, ShutdownCommentIsCutTo127Characters) {
  // 140 characters are cut to 127: all 100 a's and 27 of the 40 b's.
  ShutdownOptions options{ShutdownAction::Shutdown, false, true, std::string(100, 'a') + std::string(40, 'b'), false, 0};
  EXPECT_EQ(ShutdownFlagText(options), "-s -c \"" + std::string(100, 'a') + std::string(27, 'b') + "\"");
  // Multi-byte characters are never split.
  options.comment = "";
  // 130 two-byte characters: the cut keeps 127 whole ones, 254 bytes, inside the fixed `-s -c ""`
  // frame.
  for (int i = 0; i < 130; ++i) options.comment += "\xC3\xA9";  // é
  const std::string flags = ShutdownFlagText(options);
  EXPECT_EQ(flags.size(), std::string("-s -c \"\"").size() + 127 * 2);
}

TEST(CommandUrlsTest, LayoutListKeepsOnlyLayoutLines) {
  const std::string reply =
      "<HTML><BODY><B>200 <layoutlist>C:\\L\\a.slf\r\nC:\\L\\~tmp.slf\r\nreadme\r\n/home/u/layouts/html/b.html\r\n"
      "</layoutlist></B></BODY></HTML>\r\n";
  // Only the text inside layoutlist is read, line by line; here the two layout paths are kept,
  // while the tilde-prefixed file and the plain word are dropped.
  const std::vector<std::string> lines = ParseLayoutList(reply);
  EXPECT_EQ(lines, (std::vector<std::string>{"C:\\L\\a.slf", "/home/u/layouts/html/b.html"}));
  EXPECT_EQ(LayoutNames(lines), (std::vector<std::string>{"a.slf", "b.html"}));
  // Names are matched ignoring case, so "B.HTML" finds index 1; an unknown name gives -1.
  EXPECT_EQ(CurrentLayoutIndex(LayoutNames(lines), "B.HTML"), 1);
  EXPECT_EQ(CurrentLayoutIndex(LayoutNames(lines), "c.slf"), -1);
  // A reply without a layoutlist element yields no lines.
  EXPECT_TRUE(ParseLayoutList("unauthenticated").empty());
}

TEST(CommandUrlsTest, ChosenLayoutMatchesEveryLineThatContainsIt) {
  const std::vector<std::string> lines = {"C:\\L\\a.slf", "C:\\L\\data.slf", "C:\\L\\b.slf"};
  // Matching is a case-sensitive substring test: "a.slf" also picks "data.slf", an empty choice
  // picks nothing, and "A.SLF" picks nothing.
  EXPECT_EQ(LayoutLinesMatching(lines, "a.slf"), (std::vector<std::string>{"C:\\L\\a.slf", "C:\\L\\data.slf"}));
  EXPECT_TRUE(LayoutLinesMatching(lines, "").empty());
  EXPECT_TRUE(LayoutLinesMatching(lines, "A.SLF").empty());
}

}  // namespace
}  // namespace brivak::manager
