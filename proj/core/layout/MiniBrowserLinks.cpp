/*
 * Decides what the bar's mini-browser does with a clicked link, reusing the layout browser's rules
 * from DecideNavigation for page commands and password forms. The decision starts as Load with the
 * link's URL, and each rule that matches returns early. Only links that reach the final locality
 * check without a match can be refused as lying outside the computer.
 */
#include "proj/core/layout/MiniBrowserLinks.h"

#include "proj/core/layout/LayoutNavigation.h"

namespace brivak::core {

MiniBrowserDecision DecideMiniBrowserLink(std::string_view url, std::uint16_t unlockPort) {
  MiniBrowserDecision decision;
  decision.url = std::string(url);
  const std::size_t hash = url.find('#');
  // Only a "#" that is the first and also the last character counts: "index.html#" matches, "a#b#"
  // does not.
  if (hash != std::string_view::npos && hash + 1 == url.size()) {
    decision.action = url.find("htmlhelp/index.html") != std::string_view::npos
                          ? MiniBrowserAction::Help
                          : MiniBrowserAction::LayoutBrowser;
    return decision;
  }
  // No layout file is given, so Proceed and Resubstitute both fall through to the locality check
  // below.
  const NavigationDecision layoutRule = DecideNavigation(url, {}, unlockPort);
  switch (layoutRule.action) {
    case NavigationAction::PageCommand:
      decision.action = MiniBrowserAction::PageCommand;
      decision.word = layoutRule.word;
      decision.consoleLine = layoutRule.consoleLine;
      return decision;
    case NavigationAction::UnlockInProcess:
    case NavigationAction::RefusePassword:
      decision.action = MiniBrowserAction::Refuse;
      // AddressForLog drops the query, so the password never reaches the console line.
      decision.consoleLine = "Mini-browser: no password is sent from the bar (" + AddressForLog(url) + ")";
      return decision;
    default:
      break;
  }
  const UrlParts parts = SplitUrl(url);
  const bool loopback = parts.host == "127.0.0.1" || parts.host == "localhost";
  // File, about and data URLs load whatever their host; http(s) loads only from the loopback host.
  if (parts.scheme == "file" || parts.scheme == "about" || parts.scheme == "data" ||
      ((parts.scheme == "http" || parts.scheme == "https") && loopback)) {
    return decision;
  }
  decision.action = MiniBrowserAction::Refuse;
  decision.consoleLine = "Mini-browser: " + AddressForLog(url) + " is outside this computer; not opened.";
  return decision;
}

}  // namespace brivak::core
