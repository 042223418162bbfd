// What the bar's mini-browser does with a link before it is followed. Pure, safe on any thread.
//
// In order: a link whose address ends in its first "#" is not followed: the help's contents open
// the help viewer, any other such address is for the layout browser; a page command of the
// program's own server ("/leavemessage", "/readmessages", ...) posts its word; a form that carries
// a password is never sent from the bar; a page of this computer (a file, the loopback) loads in
// the mini-browser; an address elsewhere is refused, so that the lock screen's bar browses nowhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brivak::core {

enum class MiniBrowserAction {
  Load,           // the mini-browser loads it
  Help,           // the help viewer opens
  LayoutBrowser,  // the layout browser is asked to show `url`
  PageCommand,    // `word` is posted, `consoleLine` written
  Refuse,         // not followed; `consoleLine` says why
};

struct MiniBrowserDecision {
  MiniBrowserAction action = MiniBrowserAction::Load;
  std::string url;
  std::string word;
  std::string consoleLine;
};

// `unlockPort`: the port of the program's own HTTP server.
MiniBrowserDecision DecideMiniBrowserLink(std::string_view url, std::uint16_t unlockPort);

}  // namespace brivak::core
