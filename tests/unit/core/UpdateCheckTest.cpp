/*
 * Checks two steps of the update check and the addresses it may use. ParseVersionFile takes each
 * field from the text between the first pair of its tags. DecideUpdate turns the parsed release
 * and beta time codes, and whether betas are wanted, into Current, Due or BadTimeCode; a Due
 * decision carries the chosen build's version, changes and download address. ParseUpdateAddress
 * accepts https to any host but plain http only to loopback hosts, and VersionFileAddress keeps a
 * given address's host and port with a fixed path.
 */
#include "proj/core/deploy/UpdateCheck.h"

#include <gtest/gtest.h>

namespace brivak::core {
namespace {

// Builds a version file where only the two time codes vary; the leading "junk" and the line break
// before the beta tags are text outside any tag pair, which the parser passes over.
std::string File(const std::string& timecode, const std::string& btimecode) {
  return "junk<version>3.2</version><date>March 1st, 2018</date><timecode>" + timecode +
         "</timecode><url>https://u.example/rel.exe</url><text>release text</text>\n<bversion>3.3b</bversion>"
         "<bdate>April 2nd, 2018</bdate><btimecode>" +
         btimecode + "</btimecode><burl>https://u.example/beta.exe</burl><btext>beta text</btext>";
}

TEST(UpdateCheck, TheFieldsAreBetweenTheirFirstTagPair) {
  // The second <version> pair is never read, and a <text> without its closing tag gives an empty
  // field rather than the rest of the input.
  const VersionFile f = ParseVersionFile("<version>1</version><version>2</version><text>a</text");
  EXPECT_EQ(f.newVerNum, "1");
  EXPECT_EQ(f.newVerText, "");  // no closing tag
  EXPECT_EQ(f.newBetaVerNum, "");
  const VersionFile g = ParseVersionFile(File("43000", "43001"));
  EXPECT_EQ(g.newVerDate, "March 1st, 2018");
  EXPECT_EQ(g.newBetaVerURL, "https://u.example/beta.exe");
}

// One row of the decision table; beta names the build whose fields a Due decision must carry and
// is not looked at for the other kinds.
struct DecisionCase {
  const char* name;
  std::string timecode, btimecode;
  bool wantsBetas;
  UpdateDecision::Kind kind;
  bool beta;
};

class Decisions : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decisions, AsTheTimeCodesSay) {
  const DecisionCase& c = GetParam();
  const UpdateDecision d = DecideUpdate(ParseVersionFile(File(c.timecode, c.btimecode)), c.wantsBetas);
  EXPECT_EQ(d.kind, c.kind);
  // Only a Due decision fills in version, changes and address, so the other kinds are checked by
  // kind alone.
  if (c.kind != UpdateDecision::Kind::Due) return;
  EXPECT_EQ(d.beta, c.beta);
  // newVersion is the version, a blank and the date in parentheses: "3.2" and "March 1st, 2018"
  // give "3.2 (March 1st, 2018)".
  EXPECT_EQ(d.newVersion, c.beta ? "3.3b (April 2nd, 2018)" : "3.2 (March 1st, 2018)");
  EXPECT_EQ(d.changes, c.beta ? "beta text" : "release text");
  EXPECT_EQ(d.downloadURL, c.beta ? "https://u.example/beta.exe" : "https://u.example/rel.exe");
}

using K = UpdateDecision::Kind;
// The rows place the running build at 42754: a release of 42754 is Current and 42755 is Due. With
// betas wanted the greater code wins and a tie goes to the beta. Blanks around a code are allowed,
// while a code that is empty, not all digits or twenty digits long is bad.
INSTANTIATE_TEST_SUITE_P(
    VersionFiles, Decisions,
    ::testing::Values(
        DecisionCase{"ReleaseCurrent", "42754", "42754", false, K::Current, false},
        DecisionCase{"ReleaseNewer", "42755", "0", false, K::Due, false},
        DecisionCase{"BetaNewerNotWanted", "42754", "42800", false, K::Current, false},
        DecisionCase{"BetaNewerWanted", "42754", "42800", true, K::Due, true},
        DecisionCase{"BothNewerReleaseGreater", "42900", "42800", true, K::Due, false},
        DecisionCase{"BothEqualShowsBeta", "42900", "42900", true, K::Due, true},
        // Compared as numbers: a six-digit beta code is greater than a five-digit release code.
        DecisionCase{"SixDigitBetaIsGreater", "90000", "100000", true, K::Due, true},
        DecisionCase{"SixDigitReleaseIsNewer", "100000", "0", false, K::Due, false},
        DecisionCase{"BadReleaseCode", "4275x", "42754", false, K::BadTimeCode, false},
        DecisionCase{"EmptyReleaseCode", "", "", false, K::BadTimeCode, false},
        // A bad beta code stops the check only when betas are wanted.
        DecisionCase{"BadBetaNotWanted", "42755", "soon", false, K::Due, false},
        DecisionCase{"BadBetaNotWantedCurrent", "42754", "", false, K::Current, false},
        DecisionCase{"BadBetaWanted", "42755", "soon", true, K::BadTimeCode, false},
        DecisionCase{"BlanksAroundCodes", " 42755 ", "0", false, K::Due, false},
        DecisionCase{"HugeCode", "99999999999999999999", "0", false, K::BadTimeCode, false}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

// A page with none of the tags leaves the release code empty, which reads as a bad time code, not
// as current.
TEST(UpdateCheck, AFileWithoutTagsCannotBeRead) {
  EXPECT_EQ(DecideUpdate(ParseVersionFile("<html>Not Found</html>"), false).kind, K::BadTimeCode);
}

TEST(UpdateAddresses, HttpsAnywhereAndPlainHttpOnlyToLoopback) {
  struct Case {
    const char* url;
    bool accepted;
    const char* host;
    const char* port;
  };
  // Without a port, https gives 443 and http 80. Ports 0 and 70000, a blank, user info, an empty
  // host, another scheme and no scheme are all refused. Over http the whole host must be loopback,
  // so 127.0.0.1.example.org fails, and [::1] yields its host without brackets.
  for (const Case& c : {Case{"https://updates.example.org", true, "updates.example.org", "443"},
                        Case{"https://127.0.0.1:8443", true, "127.0.0.1", "8443"},
                        Case{"https://localhost:1/x", true, "localhost", "1"},
                        Case{"http://127.0.0.1:8080", true, "127.0.0.1", "8080"},
                        Case{"http://127.9.9.9", true, "127.9.9.9", "80"},
                        Case{"http://localhost:81", true, "localhost", "81"},
                        Case{"http://[::1]:81", true, "::1", "81"},
                        Case{"http://updates.example.org", false, "", ""},
                        Case{"http://128.0.0.1", false, "", ""},
                        Case{"http://127.0.0.1.example.org", false, "", ""},
                        Case{"ftp://127.0.0.1", false, "", ""},
                        Case{"https://", false, "", ""},
                        Case{"https://host:0", false, "", ""},
                        Case{"https://host:70000", false, "", ""},
                        Case{"https://ho st", false, "", ""},
                        Case{"https://user@host", false, "", ""},
                        Case{"127.0.0.1:8443", false, "", ""}}) {
    const UpdateAddressResult r = ParseUpdateAddress(c.url);
    EXPECT_EQ(r.address.has_value(), c.accepted) << c.url << " " << r.error;
    if (!r.address) {
      EXPECT_FALSE(r.error.empty());
      continue;
    }
    EXPECT_EQ(r.address->host, c.host) << c.url;
    EXPECT_EQ(r.address->port, c.port) << c.url;
  }
}

TEST(UpdateAddresses, TheVersionFileHasItsFixedPath) {
  // The given path is dropped and only host and port are kept; an empty address yields none.
  const UpdateAddressResult r = VersionFileAddress("https://127.0.0.1:9443/other/path");
  ASSERT_TRUE(r.address);
  EXPECT_EQ(r.address->path, "/dev/brivak-version.dat");
  EXPECT_FALSE(VersionFileAddress("").address);
}

}  // namespace
}  // namespace brivak::core
