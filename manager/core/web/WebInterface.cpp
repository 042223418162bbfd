/*
 * Turns one parsed HTTP request into one response; Handle wraps HandleChecked so any exception
 * becomes a 500 error page. HandleChecked checks the method, then the Basic credentials through
 * the injected check, then picks a route by substring in the path. For command and report routes
 * it also judges the request's site headers. Each route reads the inventory or templates afresh
 * through the port and builds its page as a string, and commands go out through the port with
 * their outcome shown as a page. Afterwards, requests that do not look local get a log line.
 */
#include "manager/core/web/WebInterface.h"

#include "manager/core/inventory/ComputerState.h"

#include <exception>
#include <stdexcept>

#include "common/Stools.h"
#include "manager/core/settings/Login.h"
#include "manager/core/commands/CommandUrls.h"
#include "manager/core/web/WebHtml.h"
#include "manager/core/web/WebSecurity.h"

namespace brivak::manager {

namespace {

// kNone stands for any path that no entry of kRoutes matches; it ends in the empty 200 reply.
enum class Route {
  kNone,
  kQueryResponse,
  kIndex,
  kView,
  kLock,
  kUnlock,
  kStandby,
  kHibernate,
  kRunUpdate,
  kLeaveMessage,
  kViewLogs,
};

struct RouteText {
  std::string_view text;
  Route route;
};

// In the order they are tried.
constexpr RouteText kRoutes[] = {
    {"/queryresponse", Route::kQueryResponse},
    {"/manager", Route::kIndex},
    {"/sm", Route::kIndex},
    {"/view/computer", Route::kView},
    {"/lock/computer", Route::kLock},
    {"/unlock/computer", Route::kUnlock},
    {"/standby/computer", Route::kStandby},
    {"/hibernate/computer", Route::kHibernate},
    {"/runupdate/computer", Route::kRunUpdate},
    {"/leavemessage/computer", Route::kLeaveMessage},
    {"/viewlogs/computer", Route::kViewLogs},
};

// Routes are looked for in the path only: a computer name in the query that happens to hold a
// route text must not pick another route.
Route FindRoute(std::string_view path) {
  // Substring match, first entry wins: "/smart" contains "/sm" and serves the index, and a path
  // holding both "/manager" and "/lock/computer" is the index, as "/manager" comes earlier.
  for (const RouteText& entry : kRoutes) {
    if (path.find(entry.text) != std::string_view::npos) return entry.route;
  }
  return Route::kNone;
}

// These five routes send a command to a locker; they get the stricter site check and refuse HEAD.
bool IsCommandRoute(Route route) {
  return route == Route::kLock || route == Route::kUnlock || route == Route::kStandby ||
         route == Route::kHibernate || route == Route::kRunUpdate;
}

// Only A-Z are folded; every other byte, non-ASCII included, must match exactly.
bool IsAsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// An empty part counts as absent, so an empty localIP or computerName in the identity never marks
// every request as local.
bool Contains(std::string_view text, std::string_view part) {
  return !part.empty() && text.find(part) != std::string_view::npos;
}

// Sent with every page, errors included: no caching, no content sniffing, no framing by other
// pages.
WebHeaders PageHeaders(std::string_view contentType) {
  return {
      {"Content-Type", std::string(contentType)},
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      // Links between the pages carry the Referer that the command check relies on.
      {"Referrer-Policy", "same-origin"},
  };
}

// The link's class: the templates colour the buttons by the computer's state.
std::string_view StateClass(ComputerState state) {
  // NotAnswering, and any value outside the listed ones, gets "silent".
  switch (state) {
    case ComputerState::Locked:
      return "locked";
    case ComputerState::Unlocked:
      return "unlocked";
    case ComputerState::Refused:
      return "refused";
    case ComputerState::NotAnswering:
      break;
  }
  return "silent";
}

WebResponse Page(std::string_view text) {
  WebResponse response;
  response.headers = PageHeaders(kWebContentType);
  response.body = std::string(kWebPagePrefix) + std::string(text);
  return response;
}

// Status 200 with no body and no Content-Type; used for the report route and for unknown paths.
WebResponse EmptyReply() {
  WebResponse response;
  response.headers = {{"Cache-Control", "no-store"}};
  return response;
}

// The page's heading for an error status.
std::string_view ErrorHeading(int status) {
  // Only this fixed heading is inserted unescaped; the caller's text goes through HtmlEscape. 500
  // and any unlisted code share the generic heading.
  switch (status) {
    case 401:
      return "Sign-in needed";
    case 403:
      return "Request refused";
    case 405:
      return "Not allowed";
    default:
      return "Something went wrong";
  }
}

// An error as a page of the interface: its heading, the text, and the way back.
WebResponse ErrorPage(int status, std::string_view text) {
  WebResponse response;
  response.status = status;
  response.headers = PageHeaders(kWebContentType);
  const std::string_view heading = ErrorHeading(status);
  response.body = std::string(kWebPagePrefix) + WebPageStart(std::string(heading) + " - Brivak Manager") +
                  "<h1>" + std::string(heading) + "</h1><p class=\"outcome error\">" + HtmlEscape(text) +
                  "</p><p><a class=\"back\" href=\"/manager\">All computers</a></p></body></html>\n";
  return response;
}

WebResponse MethodNotAllowed(std::string_view allowed) {
  // Keeps the error page and adds an Allow header listing the methods the caller names.
  WebResponse response = ErrorPage(405, "Method not allowed.");
  response.headers.emplace_back("Allow", std::string(allowed));
  return response;
}

// The ways back from a page about one computer.
std::string BackLinks(std::string_view computerName) {
  std::string links = "<p>";
  // With no name, e.g. a notice page reached without a query, only the link to the index remains.
  // The name is percent-encoded for the query, then HTML-escaped for the attribute.
  if (!computerName.empty()) {
    links += "<a class=\"back\" href=\"/view/computer?" + HtmlEscape(PercentEncode(computerName)) +
             "\">Back to " + HtmlEscape(computerName) + "</a>";
  }
  return links + "<a class=\"back\" href=\"/manager\">All computers</a></p>";
}

// A short page about one computer: its name, a notice, the ways back.
WebResponse NoticePage(std::string_view computerName, std::string_view notice) {
  return Page(WebPageStart(std::string(computerName) + " - Brivak Manager") + "<h1>" +
              HtmlEscape(computerName) + "</h1><p>" + HtmlEscape(notice) + "</p>" + BackLinks(computerName) +
              "</body></html>\n");
}

// The verb of a command route as the pages say it.
struct RouteWords {
  std::string_view request;  // "lock": "Your lock request has been sent."
  std::string_view verb;     // "Could not lock PC1"
};

RouteWords WordsOf(Route route) {
  // The default serves kRunUpdate, the only other route passed in. A failed stand-by reads "Could
  // not put to stand-by PC1", and a successful one reads "Your stand-by request has been sent."
  switch (route) {
    case Route::kLock:
      return {"lock", "lock"};
    case Route::kUnlock:
      return {"unlock", "unlock"};
    case Route::kStandby:
      return {"stand-by", "put to stand-by"};
    case Route::kHibernate:
      return {"hibernate", "hibernate"};
    default:
      return {"update", "run the update script on"};
  }
}

// The page after a command: what was asked, what the locker answered (a refusal never reads as
// done), the ways back. A command that could not be sent is an error (500), on a page all the same.
WebResponse OutcomePage(Route route, const std::string& computerName, const WebCommandResult& result) {
  const RouteWords words = WordsOf(route);
  const std::string outcomeWord(OutcomeWord(result.outcome));
  // A failure without text from the port still tells the user something.
  const std::string text = result.outcome == Outcome::Failed && result.text.empty()
                               ? "The command could not be sent."
                               : result.text;
  const std::string answer = "<p class=\"outcome " +
                             (result.outcome == Outcome::NoEffect ? "noeffect" : outcomeWord) + "\">" +
                             HtmlEscape(computerName) + ": " + outcomeWord + ": " + HtmlEscape(text) + "</p>";
  std::string heading;
  if (result.outcome == Outcome::Failed) {
    // computerName goes raw into the heading string; it is escaped where the heading is placed in
    // the h1 below.
    heading = "Could not " + std::string(words.verb) + " " + computerName;
  } else if (route == Route::kRunUpdate) {
    heading = "Your request to run the update script on " + computerName + " has been sent.";
  } else {
    heading = "Your " + std::string(words.request) + " request has been sent.";
  }
  WebResponse response = Page(WebPageStart(heading + " - Brivak Manager") + "<h1>" + HtmlEscape(heading) +
                              "</h1>" + answer + BackLinks(computerName) + "</body></html>\n");
  // The page is built as for success; only the status marks the failure.
  if (result.outcome == Outcome::Failed) response.status = 500;
  return response;
}

// The computer page's comment row, or nothing when the locker has no comment.
std::string CommentsRow(const TComputer& computer) {
  const std::string comments = ShownComments(computer);
  // No row at all, rather than an empty one, when there is nothing to show.
  if (comments.empty()) return {};
  return "<tr><th>Comments</th><td>" + HtmlEscape(comments) + "</td></tr>\n";
}

std::string ReadTemplate(WebTemplateSource& templates, std::string_view fileName) {
  std::optional<std::string> text = templates.Read(fileName);
  // A missing template aborts the request; Handle turns the exception into a 500 page naming the
  // file.
  if (!text) throw std::runtime_error("Cannot read the template " + std::string(fileName));
  return std::move(*text);
}

// `ComputerGetIndex` over a copy of the inventory: the last record whose name equals `name`
// exactly, or -1; with its trace lines.
int ComputerGetIndex(const std::vector<TComputer>& computers, const std::string& name, WebManagerPort& port) {
  port.DebugLine("ComputerGetIndex:" + name);
  // Counts down from the end, so with duplicate names the last record wins; the i-- > 0 test also
  // handles an empty list without wrapping.
  for (std::size_t i = computers.size(); i-- > 0;) {
    if (computers[i].ComputerName == name) {
      port.DebugLine("ComputerGetIndex: Found: " + std::to_string(i));
      return static_cast<int>(i);
    }
  }
  port.DebugLine("ComputerGetIndex: NOT Found: -1");
  return -1;
}

const TComputer& RequireComputer(const std::vector<TComputer>& computers, const std::string& name,
                                 WebManagerPort& port) {
  const int index = ComputerGetIndex(computers, name, port);
  // The returned reference points into `computers`, so callers keep their copy alive while they
  // use it. An unknown or empty name throws and becomes a 500 page.
  if (index < 0) throw std::runtime_error("No computer named \"" + name + "\" in the list.");
  return computers[static_cast<std::size_t>(index)];
}

}  // namespace

std::optional<std::string_view> FindHeader(const WebHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    // Returns the first match, so later values of a repeated header are ignored.
    if (IsAsciiEqualNoCase(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

WebCredentialCheck UserListCredentialCheck(const UserList& users) {
  // Captures `users` by reference; each call authenticates against its contents at that moment.
  return [&users](std::string_view user, std::string_view password) {
    return AuthenticateUser(users, user, password);
  };
}

WebInterface::WebInterface(WebManagerPort& port, WebTemplateSource& templates, WebCredentialCheck check,
                           WebLocalIdentity identity)
    : port_(port), templates_(templates), check_(std::move(check)), identity_(std::move(identity)) {}

WebResponse WebInterface::Handle(const WebRequest& request) const {
  try {
    // Every failure path ends here as a 500 page, whether a missing template, an unknown computer
    // or an exception out of the port; ErrorPage escapes the message.
    return HandleChecked(request);
  } catch (const std::exception& error) {
    return ErrorPage(500, error.what());
  } catch (...) {
    return ErrorPage(500, "Internal error.");
  }
}

WebResponse WebInterface::HandleChecked(const WebRequest& request) const {
  const std::string& method = request.method;
  // Checked before the credentials, so an unknown method gets 405 even without a login.
  if (method != "GET" && method != "HEAD" && method != "POST") {
    return MethodNotAllowed("GET, HEAD, POST");
  }
  // The request line is rebuilt for the log panel.
  const std::string rawLine = method + " " + request.target + " " + request.version;

  const std::optional<std::string_view> authorization = FindHeader(request.headers, "Authorization");
  const std::optional<BasicCredentials> credentials =
      authorization ? ParseBasicAuthorization(*authorization) : std::nullopt;
  const std::string user = credentials ? credentials->user : std::string();
  // Only a mask is logged, never the password.
  port_.DebugLine("HTTP CommandGet: " + rawLine + " : user: " + user + "  .. pass: *****");

  // Without a parsable Authorization header the level is kLevelBadPassword. Any level other than
  // Admin, a valid lower level included, gets 401 with the Basic challenge.
  const int level = credentials ? check_(credentials->user, credentials->password) : kLevelBadPassword;
  if (level != kLevelAdmin) {
    port_.DebugLine("HTTP: No Credentials Provided.");
    WebResponse response = ErrorPage(401, "Authentication required.");
    response.headers.emplace_back("WWW-Authenticate", "Basic realm=\"" + std::string(kWebRealm) + "\"");
    return response;
  }
  port_.DebugLine("HTTP: Credentials Work!");
  port_.DebugLine("HTTP : Serving up.");

  // Splits at the first '?': "/view/computer?PC%201" gives path "/view/computer" and name "PC 1".
  // With no '?', substr(0, npos) keeps the whole target as the path and the name is empty. The
  // whole query is the name; there is no key=value parsing.
  const std::size_t question = request.target.find('?');
  const std::string_view path = std::string_view(request.target).substr(0, question);
  const std::string name = question == std::string::npos
                               ? std::string()
                               : DecodeQueryValue(std::string_view(request.target).substr(question + 1));
  const Route route = FindRoute(path);

  if (IsCommandRoute(route) || route == Route::kQueryResponse) {
    // Refused before the site check, so a HEAD on a command route never reaches SendCommand; a
    // HEAD on "/queryresponse" goes on.
    if (IsCommandRoute(route) && method == "HEAD") return MethodNotAllowed("GET, POST");
    const RequestSite site{FindHeader(request.headers, "Host"), FindHeader(request.headers, "Origin"),
                           FindHeader(request.headers, "Referer"),
                           FindHeader(request.headers, "Sec-Fetch-Site")};
    const SiteVerdict verdict = JudgeRequestSite(site);
    // A command needs positive evidence that it comes from these pages or was typed; a locker's
    // report (no browser headers) only must not come from another site.
    const bool refused =
        verdict == SiteVerdict::kCrossSite || (IsCommandRoute(route) && verdict != SiteVerdict::kSameOrigin);
    if (refused) {
      port_.AddToLog("Cross-site HTTP request refused: " + rawLine + " (" + request.peerAddress + ")");
      return ErrorPage(403, "Cross-site request refused.");
    }
  }

  // The default reply for the report route and unknown paths; the other cases replace it.
  WebResponse response = EmptyReply();
  switch (route) {
    case Route::kQueryResponse:
      // Returns before the locality check below, so reports never produce the "Remote HTTP
      // request" line.
      port_.AddToLog("Report from " + request.peerAddress);
      port_.StartQuery(request.peerAddress);
      return response;

    case Route::kIndex: {
      port_.DebugLine("Raw Command from " + request.peerAddress + ": " + rawLine);
      std::string page = ReadTemplate(templates_, kIndexHeaderTemplate);
      // Iterates the copy the port returns, so inventory changes during the loop do not touch this
      // page. Each name is escaped both in the link and in the text.
      for (const TComputer& computer : port_.Computers()) {
        const ComputerState state = StateOf(computer);
        const std::string stateClass(StateClass(state));
        page += "<div class=\"row\"><a href=\"/view/computer?" +
                HtmlEscape(PercentEncode(computer.ComputerName)) + "\" class=\"" + stateClass + "\">" +
                HtmlEscape(computer.ComputerName) + "</a><span class=\"state " + stateClass + "\">" +
                std::string(StateText(state)) + "</span></div>\n";
      }
      page += ReadTemplate(templates_, kIndexFooterTemplate);
      port_.DebugLine("response set.");
      response = Page(page);
      break;
    }

    case Route::kView: {
      port_.DebugLine("Raw View CPU Command : " + rawLine);
      port_.DebugLine("Request Command: " + method);
      // Held in a local so the reference from RequireComputer stays valid while the page is
      // filled.
      const std::vector<TComputer> computers = port_.Computers();
      const TComputer& computer = RequireComputer(computers, name, port_);
      const std::string view = ReadTemplate(templates_, kComputerViewTemplate);
      response =
          Page(FillTemplate(view, {
                                      {"%COMPUTERNAME%", HtmlEscape(computer.ComputerName)},
                                      {"%SYSUPTIME%", HtmlEscape(SecondsText(computer.UpTime))},
                                      {"%IDLETIME%", HtmlEscape(SecondsText(computer.IdleTime))},
                                      {"%CURUSER%", HtmlEscape(computer.CurrentUser)},
                                      {"%STATUS%", HtmlEscape(StatusText(computer))},
                                      {"%COMMENTS%", HtmlEscape(ShownComments(computer))},
                                      {"%MASTERIP%", HtmlEscape(computer.MasterIP)},
                                      {"%COMPUTERLINK%", HtmlEscape(PercentEncode(computer.ComputerName))},
                                      {"%STATECLASS%", std::string(StateClass(StateOf(computer)))},
                                      {"%COMMENTSROW%", CommentsRow(computer)},
                                  }));
      break;
    }

    case Route::kLock:
    case Route::kUnlock:
    case Route::kStandby:
    case Route::kHibernate:
    case Route::kRunUpdate: {
      std::string command;
      std::string params;
      switch (route) {
        case Route::kLock:
          port_.DebugLine("Lock Computer Command : " + rawLine);
          command = "lock";
          break;
        case Route::kUnlock:
          port_.DebugLine("UNLock Computer Command : " + rawLine);
          command = "unlock";
          break;
        case Route::kStandby:
          command = "standby";
          break;
        case Route::kHibernate:
          port_.DebugLine("Hibernate Computer Command : " + rawLine);
          command = "hibernate";
          break;
        default:
          port_.DebugLine("RunUpdate Computer Command : " + rawLine);
          command = "runupdatescript";
          // The only command with parameters. The hideupdate setting is read on every request, so
          // a change takes effect with the next command.
          params = port_.HideUpdate() ? "flags=hidden" : "flags=";
          break;
      }
      port_.DebugLine("Request Command: " + method);
      const std::vector<TComputer> computers = port_.Computers();
      const TComputer& computer = RequireComputer(computers, name, port_);
      // Sent to the record's RemoteIP and awaited on this connection thread; the page uses the
      // record's name, not the query text.
      const WebCommandResult result = port_.SendCommand(computer.RemoteIP, command, params);
      response = OutcomePage(route, computer.ComputerName, result);
      break;
    }

    case Route::kLeaveMessage:
      // No inventory lookup here: any name, even one not in the list, gets the notice, escaped on
      // the page.
      response = NoticePage(name, "Leave a message -- not yet working.");
      break;

    case Route::kViewLogs:
      response = NoticePage(name, "View Logs -- not yet working.");
      break;

    case Route::kNone:
      break;
  }

  const std::string host(FindHeader(request.headers, "Host").value_or(""));
  const bool local = Contains(request.peerAddress, "127.0.0.1") || Contains(host, identity_.localIP) ||
                     Contains(request.peerAddress, identity_.computerName);
  if (!local) port_.AddToLog("Remote HTTP request (" + host + ")");
  return response;
}

}  // namespace brivak::manager
