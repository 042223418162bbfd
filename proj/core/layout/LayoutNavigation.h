// What the layout browser does with a navigation before it happens, and the small scripts it puts
// into the page. Pure functions, safe on any thread.
//
// Order of the decision: a request that carries the unlock form's "s_password" field is never
// sent anywhere (the unlock address is answered in process, any other address is refused); the
// layout's own page (its "~" copy, or the layout itself) is substituted anew; a page-command path
// posts its word and is cancelled; anything else proceeds and leaves the layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brivak::core {

// The parts of an absolute URL the decisions look at; the host is lower-cased.
struct UrlParts {
  std::string scheme;  // "http", "file", ... (lower case)
  std::string host;
  std::optional<std::uint16_t> port;  // the explicit port, if any
  std::string path;                   // percent escapes kept
  std::string query;                  // after "?", without the fragment
};
UrlParts SplitUrl(std::string_view url);

// A local path as the browser's file URL ("file:///a/b c.html" for "/a/b c.html", spaces and
// non-ASCII bytes percent-encoded).
std::string FileUrl(std::string_view path);
// The local path of a "file:" URL (percent escapes decoded); empty for any other URL.
std::string FilePathOfUrl(std::string_view url);

enum class NavigationAction {
  Proceed,          // the engine loads it
  Resubstitute,     // the layout's copy: substitute the layout anew, then load the copy
  PageCommand,      // post `word`, write `consoleLine`, cancel
  UnlockInProcess,  // authenticate `query` through the unlock handler, cancel, show its reply
  RefusePassword,   // a password to another address: cancel and log
};

struct NavigationDecision {
  NavigationAction action = NavigationAction::Proceed;
  std::string word;           // PageCommand
  std::string consoleLine;    // PageCommand
  std::string query;          // UnlockInProcess: the fields as sent ("s_username=..&s_password=..")
  bool leavesLayout = false;  // the target is not the layout: its plug-ins are unloaded
};

// `url`: the target; `layoutFile`: the LayoutFile setting (a path); `unlockPort`: the port of the
// program's own HTTP server. The URL with every "~" removed names the layout when it is the
// layout's file URL (the "~" copy lies beside it).
NavigationDecision DecideNavigation(std::string_view url, std::string_view layoutFile,
                                    std::uint16_t unlockPort);

// True when the query of a form carries a field named "s_password" (any case).
bool CarriesPassword(std::string_view query);

// The address of a URL for log lines: scheme, host, port and path, without the query (so that no
// password reaches a log).
std::string AddressForLog(std::string_view url);

// The accelerator rule of the page: while F2, F5, F9 or F11 is held a key goes to the page
// unchanged; otherwise a key pressed with Ctrl (F3 not held) is swallowed. `heldFunctionKeys` has
// bit n set while Fn is held.
bool SwallowPageKey(bool ctrlHeld, unsigned heldFunctionKeys);

// The page's body styles after the settings: the scroll bars (hidden with noBrowserScrollBars
// unless the page is help), the border, and text selection (noBrowserSelect). A script.
std::string BodyStyleScript(bool noScrollBars, bool noBorder, bool noSelect, std::string_view url);

// Puts the focus into "s_username" (multi-user) or "s_password"; the script's result is true when
// the field was found.
std::string FocusFieldScript(bool multiUser);

// Runs in every page before its own scripts: a form carrying "s_password", submitted by any means
// (a submit button, Enter, form.submit()), is sent as a GET navigation to its action, so that the
// browser's before-navigate sees its fields whatever the form's method.
std::string SubmitHookScript();

// The unlock form's message while a good password ends the lock: the page stays as it is.
inline constexpr std::string_view kUnlockingMessage = "Unlocking...";

// Shows `text` in the page's unlock message element ("brivakUnlockMessage", from %UNLOCKMESSAGE%);
// a page without one gets it after its unlock form (the form holding "s_password"), else at the top
// of its body. An empty text hides it. With `clearPassword` the password field is emptied and
// focused. The text is put in as text, never as markup.
std::string UnlockMessageScript(std::string_view text, bool clearPassword);

// Hides the page's user-name field ("s_username", with a label that names it) unless `multiUser`.
std::string UserNameFieldScript(bool multiUser);

// `text` as a JavaScript string literal in double quotes: quotes, backslashes, control characters,
// "<" and ">" and every byte beyond ASCII escaped (a UTF-8 sequence as its code points).
std::string JsStringLiteral(std::string_view text);

}  // namespace brivak::core
