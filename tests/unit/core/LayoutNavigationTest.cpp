// What the layout browser does with each navigation, and the page's key rule.
#include <gtest/gtest.h>

#include "proj/core/layout/LayoutNavigation.h"

namespace brivak::core {
namespace {

// The space in the path checks that FileUrl percent-encodes and FilePathOfUrl decodes it.
constexpr const char* kLayout = "/home/u/.local/share/Brivak 3.0/layouts/html/blue.html";

TEST(LayoutNavigation, UrlsAndFilePaths) {
  // The scheme and host come back lower-cased, and the fragment is dropped from the query.
  const UrlParts parts = SplitUrl("HTTP://LocalHost:8777/unlock?s_password=x#top");
  EXPECT_EQ(parts.scheme, "http");
  EXPECT_EQ(parts.host, "localhost");
  ASSERT_TRUE(parts.port.has_value());
  EXPECT_EQ(*parts.port, 8777);
  EXPECT_EQ(parts.path, "/unlock");
  EXPECT_EQ(parts.query, "s_password=x");
  EXPECT_FALSE(SplitUrl("http://127.0.0.1/unlock").port.has_value());
  // 99999 is above 65535, so the port is treated as absent rather than truncated.
  EXPECT_FALSE(SplitUrl("http://127.0.0.1:99999/").port.has_value());

  const std::string url = FileUrl(kLayout);
  EXPECT_EQ(url, "file:///home/u/.local/share/Brivak%203.0/layouts/html/blue.html");
  EXPECT_EQ(FilePathOfUrl(url), kLayout);
  // Only %-escapes are decoded, and a malformed "%zz" is kept as written.
  EXPECT_EQ(FilePathOfUrl("file:///a/b+c%2Bd%zz"), "/a/b+c+d%zz") << "a plus stays a plus";
  // A URL that is not a file URL has no file path, so the result is empty.
  EXPECT_EQ(FilePathOfUrl("http://host/a"), "");
  EXPECT_EQ(FilePathOfUrl(FileUrl("/x/Zoë's ~page.html")), "/x/Zoë's ~page.html");
}

TEST(LayoutNavigation, DecisionsInTheirOrder) {
  struct Case {
    std::string url;
    NavigationAction action;
    std::string word;
    bool leaves;
  };
  const std::string copy = FileUrl("/home/u/.local/share/Brivak 3.0/layouts/html/~blue.html");
  // An unlock runs in process only for a loopback host, the given port and the /unlock path. Any
  // other URL carrying the password field, whatever the letter case of its name, is refused.
  const Case cases[] = {
      // The unlock form, GET, to the program's own server: answered in process.
      {"http://127.0.0.1:8777/unlock?s_username=&s_password=pw", NavigationAction::UnlockInProcess, "",
       false},
      {"http://localhost:8777/unlock?s_password=pw", NavigationAction::UnlockInProcess, "", false},
      // The password to anywhere else is never sent.
      {"http://127.0.0.1:8778/unlock?s_password=pw", NavigationAction::RefusePassword, "", true},
      {"http://evil.example/collect?S_PASSWORD=pw", NavigationAction::RefusePassword, "", true},
      {"http://127.0.0.1:8777/query?s_password=pw", NavigationAction::RefusePassword, "", true},
      {"file:///tmp/x.html?s_password=pw", NavigationAction::RefusePassword, "", true},
      // The layout's own page, copy or original, is substituted anew.
      {copy, NavigationAction::Resubstitute, "", false},
      {FileUrl(kLayout), NavigationAction::Resubstitute, "", false},
      // Page commands: first match wins.
      {"http://127.0.0.1:8777/leavemessage", NavigationAction::PageCommand, "leavemessage", true},
      {"http://127.0.0.1:8777/options", NavigationAction::PageCommand, "options", true},
      {"http://127.0.0.1:8777/readmessages", NavigationAction::PageCommand, "readmessages", true},
      {"http://127.0.0.1:8777/changeawaymessage", NavigationAction::PageCommand, "changeawaymessage", true},
      {"http://127.0.0.1:8777/logs", NavigationAction::PageCommand, "logs", true},
      {"file:///x/leavemessage/options", NavigationAction::PageCommand, "leavemessage", true},
      // Anything else proceeds and leaves the layout.
      {"https://example.org/", NavigationAction::Proceed, "", true},
      {"file:///home/u/other.html", NavigationAction::Proceed, "", true},
  };
  for (const Case& c : cases) {
    const NavigationDecision d = DecideNavigation(c.url, kLayout, 8777);
    EXPECT_EQ(d.action, c.action) << c.url;
    EXPECT_EQ(d.word, c.word) << c.url;
    EXPECT_EQ(d.leavesLayout, c.leaves) << c.url;
  }
  // The query keeps its percent-escapes and loses its fragment.
  const NavigationDecision unlock =
      DecideNavigation("http://127.0.0.1:8777/unlock?s_password=a%26b#x", kLayout, 8777);
  EXPECT_EQ(unlock.query, "s_password=a%26b");
  EXPECT_EQ(DecideNavigation("http://127.0.0.1:8777/logs", kLayout, 8777).consoleLine,
            "Request to read logs from HTML page");
  // A server on another port (a test's) names its own unlock address.
  EXPECT_EQ(DecideNavigation("http://127.0.0.1:9000/unlock?s_password=x", kLayout, 9000).action,
            NavigationAction::UnlockInProcess);
  // Only scheme, host, port and path are logged, so the password in the query never reaches the
  // log.
  EXPECT_EQ(AddressForLog("http://evil.example:81/collect?s_password=pw"), "http://evil.example:81/collect");
}

TEST(LayoutNavigation, PageKeys) {
  const unsigned none = 0, f3 = 1u << 3, f5 = 1u << 5, f11 = 1u << 11;
  // When the first argument is set, a key is swallowed unless bit 3, 5 or 11 of the mask is set;
  // when it is clear, nothing is swallowed.
  EXPECT_TRUE(SwallowPageKey(true, none));
  EXPECT_FALSE(SwallowPageKey(false, none));
  EXPECT_FALSE(SwallowPageKey(true, f3));
  EXPECT_FALSE(SwallowPageKey(true, f5));
  EXPECT_FALSE(SwallowPageKey(true, f11));
}

TEST(LayoutNavigation, Scripts) {
  EXPECT_NE(BodyStyleScript(true, false, false, "file:///a").find("overflowY='hidden'"), std::string::npos);
  // Pages under the htmlhelp path keep automatic vertical scrolling even where others have it
  // hidden.
  EXPECT_NE(BodyStyleScript(true, false, false, "file:///htmlhelp/i.html").find("overflowY='auto'"),
            std::string::npos);
  EXPECT_NE(BodyStyleScript(false, true, true, "x").find("borderStyle='none'"), std::string::npos);
  EXPECT_NE(BodyStyleScript(false, true, true, "x").find("userSelect='none'"), std::string::npos);
  EXPECT_NE(FocusFieldScript(true).find("s_username"), std::string::npos);
  EXPECT_NE(FocusFieldScript(false).find("s_password"), std::string::npos);
}

// The unlock message goes into the page as a string literal: nothing in it can end the literal,
// the script element or add markup, and text beyond ASCII keeps its characters.
TEST(LayoutNavigation, UnlockMessageTextIsALiteralNeverCode) {
  struct Case {
    std::string text, literal;
  };
  const Case cases[] = {
      {"Incorrect password.", R"("Incorrect password.")"},
      {R"(a"b\c)", R"("a\u0022b\u005cc")"},
      {"</script><b>x", R"("\u003c/script\u003e\u003cb\u003ex")"},
      {"line\nbreak", R"("line\u000abreak")"},
      {"caf\xC3\xA9 \xF0\x9F\x94\x92", R"("caf\u00e9 \ud83d\udd12")"},
      {"cut \xE2\x82", R"("cut \u00e2\u0082")"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsStringLiteral(c.text), c.literal) << c.literal;
  const std::string script = UnlockMessageScript("Try <again>", true);
  EXPECT_NE(script.find(JsStringLiteral("Try <again>")), std::string::npos);
  // The raw text must be absent, which proves it only got in through the escaped literal.
  EXPECT_EQ(script.find("<again>"), std::string::npos);
  EXPECT_NE(script.find("p.value=''"), std::string::npos);
  // The line that clears the field is added only when the second argument is true.
  EXPECT_EQ(UnlockMessageScript("x", false).find("p.value=''"), std::string::npos);
  EXPECT_NE(UserNameFieldScript(false).find("s_username"), std::string::npos);
  EXPECT_EQ(UserNameFieldScript(true).find("s_username"), std::string::npos);
}

}  // namespace
}  // namespace brivak::core
