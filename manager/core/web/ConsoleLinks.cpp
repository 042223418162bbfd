// The console's one-time sign-in link and the first-start page (see ConsoleInterface.h).
#include <string>

#include "common/Hash.h"
#include "common/Stools.h"
#include "common/UserList.h"
#include "manager/core/web/ConsoleHttp.h"
#include "manager/core/web/ConsoleInterface.h"
#include "manager/core/web/ConsoleReplies.h"
#include "manager/core/web/WebHtml.h"

namespace brivak::manager {

namespace {

constexpr std::string_view kFirstStartPage = "firststart.html";
constexpr std::string_view kHtml = "text/html; charset=UTF-8";

// A bare 403 page; the text goes through HtmlEscape before it is placed in the markup.
WebResponse Refused(std::string_view text) {
  return ConsoleReply(
      403, kHtml,
      "<!doctype html><title>Brivak Manager</title><p role=\"alert\">" + HtmlEscape(text) + "</p>");
}

// Everything after the first '?', so "/console/link?key=ab" gives "key=ab"; a target without '?'
// gives an empty query, and the key lookup then finds nothing.
std::string QueryOf(std::string_view target) {
  const std::size_t question = target.find('?');
  return question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));
}

}  // namespace

// Loads the master list on every call; an empty list, or one whose Admins all have an empty
// Password, still needs a first start.
bool ConsoleInterface::NeedsFirstStart() const {
  const IniDocument list = port_.MasterUserList().Load();
  for (const IniDocument::Section& section : list.Sections()) {
    if (UserList::ReadLevel(list, section.name) == kLevelAdmin &&
        !list.ReadString(section.name, "Password", "").empty()) {
      return false;
    }
  }
  return true;
}

// Every render issues a fresh first-start key into %KEY%, so a form shown again after an error
// carries a new key, because the earlier key was consumed when the form arrived. A missing page
// file answers 404 before any key is issued. Callers have already checked that links is set.
WebResponse ConsoleInterface::FirstStartPage(int status, std::string_view message) {
  const std::optional<std::string> page = files_.Read(kFirstStartPage);
  if (!page) return ConsoleReply(404, "text/plain; charset=UTF-8", "Not found.");
  const std::string key = options_.links->Issue(LinkPurpose::kFirstStart);
  const std::string alert =
      message.empty() ? std::string() : "<p class=\"message\" role=\"alert\">" + HtmlEscape(message) + "</p>";
  return ConsoleReply(
      status, kHtml,
      FillTemplate(*page,
                   {{"%MESSAGE%", alert}, {"%KEY%", key}, {"%USER%", HtmlEscape(FirstStartUserName())}}));
}

WebResponse ConsoleInterface::Link(const WebRequest& request) {
  if (options_.links == nullptr) return ConsoleReply(404, "text/plain; charset=UTF-8", "Not found.");
  if (!IsLoopbackPeer(request.peerAddress)) {
    port_.AddToLog("Console sign-in link refused: not from this computer (" + request.peerAddress + ")");
    return Refused("A sign-in link works only on the computer that runs the manager.");
  }
  // The key is consumed before anything else is decided, so a link opens at most one response.
  const std::string key = FormValue(QueryOf(request.target), "key").value_or("");
  if (!options_.links->Consume(key, LinkPurpose::kSignIn)) {
    port_.AddToLog("Console sign-in link refused: used, expired or unknown (" + request.peerAddress + ")");
    return Refused(
        "This sign-in link has been used or has expired. Open the console from the tray icon again.");
  }
  // The first-start check comes before the owner lookup, so a list without an administrator always
  // gets the first-start page, even when an owner is known.
  if (NeedsFirstStart()) return FirstStartPage(200, "");
  const std::optional<Credentials> owner = options_.links->Owner();
  if (!owner) return ConsoleRedirect("/console/");  // the sign-in page
  return OpenSession(*owner, request, "Console sign-in by link: ");
}

WebResponse ConsoleInterface::FirstStart(const WebRequest& request) {
  if (options_.links == nullptr) return ConsoleReply(404, "text/plain; charset=UTF-8", "Not found.");
  if (!IsLoopbackPeer(request.peerAddress)) {
    port_.AddToLog("First-start page refused: not from this computer (" + request.peerAddress + ")");
    return Refused("The first start is done on the computer that runs the manager.");
  }
  // The key is spent here even when the list already has an administrator and the request is only
  // redirected.
  const std::string key = FormValue(request.body, "key").value_or("");
  if (!options_.links->Consume(key, LinkPurpose::kFirstStart)) {
    port_.AddToLog("First-start form refused: used, expired or unknown key (" + request.peerAddress + ")");
    return Refused("This page has been used or has expired. Open the console from the tray icon again.");
  }
  // Only a list without an administrator is written here: once set, the password is changed in
  // the console's user lists, after a sign-in.
  if (!NeedsFirstStart()) return ConsoleRedirect("/console/");
  const std::string password = FormValue(request.body, "password").value_or("");
  const std::string confirm = FormValue(request.body, "confirm").value_or("");
  if (password.empty()) return FirstStartPage(400, "Type the administrator's password.");
  // Typed and confirmed passwords are compared with SecretsEqual; only their hash is written to
  // the list, under FirstStartUserName with Admin permissions.
  if (!SecretsEqual(password, confirm)) return FirstStartPage(400, "The two passwords differ.");

  IniDocument list = port_.MasterUserList().Load();
  list.Write(FirstStartUserName(), "Password", Hash(password));
  list.WriteInteger(FirstStartUserName(), "Permissions", kLevelAdmin);
  // A save that fails throws; the page is shown again with status 500 and a new key, and nothing
  // else changes.
  try {
    port_.MasterUserList().Save(list);
  } catch (const std::exception& error) {
    port_.AddToLog(std::string("First start: the user list could not be written: ") + error.what());
    return FirstStartPage(500, std::string("The user list could not be written: ") + error.what());
  }
  const Credentials owner{FirstStartUserName(), password};
  port_.AddToLog("First start: the administrator's password was set on this computer.");
  // The plain password goes to the desktop program only when AdoptOwner returns true. SetOwner
  // lets later sign-in links open sessions with these credentials.
  if (options_.links->AdoptOwner(owner)) port_.AdoptLogin(owner);
  options_.links->SetOwner(owner);
  return OpenSession(owner, request, "Console sign-in: ");
}

}  // namespace brivak::manager
