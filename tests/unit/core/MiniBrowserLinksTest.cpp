#include "proj/core/layout/MiniBrowserLinks.h"

#include <gtest/gtest.h>

#include <string>

namespace brivak::core {
namespace {

using A = MiniBrowserAction;

TEST(MiniBrowserLinks, EachLinkInTheOrderOfTheRules) {
  struct Case {
    std::string url;
    MiniBrowserAction action;
    std::string word;
  };
  const Case cases[] = {
      // An address ending in its first "#": the help's contents, else the layout browser's.
      {"file:///opt/brivak/htmlhelp/index.html#", A::Help, ""},
      {"file:///home/u/.local/share/Brivak%203.0/layouts/html/blue.html#", A::LayoutBrowser, ""},
      {"http://127.0.0.1:8777/leavemessage#", A::LayoutBrowser, ""},
      // A "#" that is not the last character, or a second one, is an ordinary link.
      {"file:///opt/brivak/htmlhelp/index.html#keys", A::Load, ""},
      {"file:///opt/brivak/htmlhelp/index.html##", A::Load, ""},
      // Page commands post their word.
      {"http://127.0.0.1:8777/leavemessage", A::PageCommand, "leavemessage"},
      {"http://127.0.0.1:8777/readmessages", A::PageCommand, "readmessages"},
      {"http://localhost:8777/changeawaymessage", A::PageCommand, "changeawaymessage"},
      // No password from the bar.
      {"http://127.0.0.1:8777/unlock?s_username=&s_password=x", A::Refuse, ""},
      {"http://127.0.0.1:9000/form?S_PASSWORD=x", A::Refuse, ""},
      // This computer's pages load; addresses elsewhere do not.
      {"file:///home/u/.local/share/Brivak%203.0/minibrowser.html", A::Load, ""},
      {"http://127.0.0.1:8080/status.html", A::Load, ""},
      {"about:blank", A::Load, ""},
      {"https://example.org/", A::Refuse, ""},
      {"http://192.0.2.7/page.html", A::Refuse, ""},
      {"ftp://127.0.0.1/file", A::Refuse, ""},
  };
  for (const Case& c : cases) {
    const MiniBrowserDecision d = DecideMiniBrowserLink(c.url, 8777);
    EXPECT_EQ(d.action, c.action) << c.url;
    EXPECT_EQ(d.word, c.word) << c.url;
    EXPECT_EQ(d.url, c.url);
    if (d.action == A::Refuse) EXPECT_FALSE(d.consoleLine.empty()) << c.url;
  }
}

TEST(MiniBrowserLinks, TheConsoleLinesNeverCarryThePassword) {
  const MiniBrowserDecision d =
      DecideMiniBrowserLink("http://127.0.0.1:8777/unlock?s_password=secret1", 8777);
  EXPECT_EQ(d.consoleLine.find("secret1"), std::string::npos) << d.consoleLine;
  EXPECT_EQ(DecideMiniBrowserLink("http://127.0.0.1:8777/leavemessage", 8777).consoleLine,
            "Request to leave message from HTML page");
}

}  // namespace
}  // namespace brivak::core
