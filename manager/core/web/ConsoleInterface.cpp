/*
 * Serves the browser console under /console/: sign-in, static pages, a JSON API over the manager's
 * inventory, commands, logs, settings and user lists, and a server-sent event stream. Each request
 * goes from Handle to HandleChecked, which checks the method and refuses cross-site POSTs, then
 * serves sign-in, linking, first start and static files without a session. Every other route needs
 * a session cookie, and a POST also needs the session's token. The ConsolePort carries all reads
 * and actions on the manager. WebFrontDoor applies the plain-HTTP and Host rules before routing to
 * the console or the phone pages.
 */
#include "manager/core/web/ConsoleInterface.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "common/Stools.h"
#include "manager/core/commands/CommandOutcome.h"
#include "manager/core/commands/RemoteLogs.h"
#include "manager/core/inventory/ComputerState.h"
#include "manager/core/settings/Login.h"
#include "manager/core/web/ConsoleCommands.h"
#include "manager/core/web/ConsoleHttp.h"
#include "manager/core/web/ConsoleReplies.h"
#include "manager/core/web/WebHtml.h"
#include "manager/core/web/WebSecurity.h"

namespace brivak::manager {

namespace {

constexpr std::string_view kPrefix = "/console/";
constexpr std::string_view kAppPage = "console.html";
constexpr std::string_view kSignInPage = "signin.html";
// Upper bound on the ids in one command request; a larger selection is refused before anything is
// sent.
constexpr std::size_t kMaxAddressesPerCommand = 10000;

// Headers that every console reply carries: no caching, no content sniffing, no framing, and a
// content policy that allows only this origin's resources plus data: images.
WebHeaders BaseHeaders(std::string_view contentType) {
  return {
      {"Content-Type", std::string(contentType)},
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "same-origin"},
      {"Content-Security-Policy",
       "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'self'; base-uri "
       "'none'"},
  };
}

// Every reply is built here, so each one gets the headers above.
WebResponse Reply(int status, std::string_view contentType, std::string body) {
  WebResponse response;
  response.status = status;
  response.headers = BaseHeaders(contentType);
  response.body = std::move(body);
  return response;
}

WebResponse Json(int status, std::string body) {
  return Reply(status, "application/json; charset=UTF-8", std::move(body));
}

WebResponse JsonError(int status, std::string_view text) {
  return Json(status, "{\"error\":" + JsonString(text) + "}");
}

// A 303 makes the browser follow with a GET, so reloading the target page does not repeat the
// POST.
WebResponse Redirect(std::string_view location) {
  WebResponse response = Reply(303, "text/plain; charset=UTF-8", "");
  response.headers.emplace_back("Location", std::string(location));
  return response;
}

// Any name not ending in .css, .js or .svg is sent as HTML.
std::string_view ContentTypeOf(std::string_view name) {
  if (name.ends_with(".css")) return "text/css; charset=UTF-8";
  if (name.ends_with(".js")) return "text/javascript; charset=UTF-8";
  if (name.ends_with(".svg")) return "image/svg+xml";
  return "text/html; charset=UTF-8";
}

// A file name the console serves: lower-case letters, digits and "-", then ".css", ".js" or ".svg".
bool IsServedName(std::string_view name) {
  // Only the last dot splits the name from its extension, and the stem may not contain dots or
  // slashes. So "app.min.js", "../x.js" and ".js" are all refused.
  const std::size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot);
  if (extension != ".css" && extension != ".js" && extension != ".svg") return false;
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// NotAnswering, and any state not listed here, maps to "silent".
std::string_view StateWord(const TComputer& computer) {
  switch (StateOf(computer)) {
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

// A whole decimal number of up to 18 digits; nullopt otherwise.
std::optional<std::int64_t> ParseNumber(std::string_view text) {
  // Eighteen digits stay below the int64 maximum, so value * 10 cannot overflow. Signs, blanks and
  // empty text are refused.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Sort key for a numeric column: "42" stays "42", and text that is not a number becomes "-1".
std::string NumberKey(const std::string& text) {
  return std::to_string(ParseNumber(text).value_or(-1));
}

// The record of the id in `text`, or nullptr.
const TComputer* FindById(const std::vector<TComputer>& computers, std::string_view text) {
  const std::int64_t id = ParseNumber(text).value_or(-1);
  for (const TComputer& computer : computers) {
    if (static_cast<std::int64_t>(computer.id) == id) return &computer;
  }
  return nullptr;
}

// Only a kCrossSite verdict counts; any other verdict from JudgeRequestSite lets the request
// through.
bool FromAnotherSite(const WebRequest& request) {
  const RequestSite site{FindHeader(request.headers, "Host"), FindHeader(request.headers, "Origin"),
                         FindHeader(request.headers, "Referer"),
                         FindHeader(request.headers, "Sec-Fetch-Site")};
  return JudgeRequestSite(site) == SiteVerdict::kCrossSite;
}

}  // namespace

// Gives code outside this file the same reply helpers, with the same base headers.
WebResponse ConsoleReply(int status, std::string_view contentType, std::string body) {
  return Reply(status, contentType, std::move(body));
}

WebResponse ConsoleRedirect(std::string_view location) {
  return Redirect(location);
}

// Registers an opened stream under its session id, so that Publish can drop it once that session
// ends.
void ConsoleEvents::Add(std::string sessionId, std::shared_ptr<WebStreamSink> sink) {
  std::lock_guard lock(mutex_);
  streams_.push_back({std::move(sessionId), std::move(sink)});
}

void ConsoleEvents::Publish(std::string_view event, std::string_view data,
                            const std::function<bool(std::string_view)>& alive) {
  // Builds one server-sent event frame. Event "log" with data "a\nb" becomes "event: log\ndata:
  // a\ndata: b\n\n", where the empty line ends the event.
  std::string text = "event: " + std::string(event) + "\n";
  // One "data:" line per line of the text (JSON texts have none).
  std::size_t from = 0;
  while (true) {
    const std::size_t end = data.find('\n', from);
    // When no newline is left, end is npos and substr takes the rest of the data as the last line.
    text += "data: " + std::string(data.substr(from, end - from)) + "\n";
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  text += "\n";
  // The frame is built before the lock is taken; alive then runs for every stream while mutex_ is
  // held.
  std::lock_guard lock(mutex_);
  // A stream is removed when its session is no longer alive (it is closed first) or when Send
  // reports failure. All remaining streams have received the frame.
  std::erase_if(streams_, [&](Stream& stream) {
    if (!alive(stream.sessionId)) {
      stream.sink->Close();  // the page finds its session gone when it connects again
      return true;
    }
    return !stream.sink->Send(text);
  });
}

std::size_t ConsoleEvents::Count() const {
  std::lock_guard lock(mutex_);
  return streams_.size();
}

// Builds the JSON for one computer row: id, state word, address, MAC, the text of each column from
// 1 to kColumnCount, and numeric sort keys.
std::string ComputerJson(const TComputer& c) {
  std::string json = "{\"id\":" + std::to_string(c.id) + ",\"state\":\"" + std::string(StateWord(c)) +
                     "\",\"address\":" + JsonString(c.RemoteIP) + ",\"mac\":" + JsonString(c.MACaddress) +
                     ",\"cells\":[";
  for (int column = 1; column <= kColumnCount; ++column) {
    if (column > 1) json += ',';
    json += JsonString(ColumnText(c, column));
  }
  // Sort keys of the columns whose text is not its order (times and percentages).
  json += "],\"keys\":{\"5\":" + NumberKey(c.IdleTime) + ",\"6\":" + NumberKey(c.UpTime) +
          ",\"7\":" + NumberKey(c.LockTime) + ",\"15\":" + NumberKey(c.UpTime) +
          ",\"16\":" + std::to_string(c.CPUUse) + ",\"17\":" + std::to_string(c.RAMUse) + "}}";
  return json;
}

// users_ starts from the port's master user list. Only references to port, files, sessions and
// throttle are stored, so those objects must outlive this one.
ConsoleInterface::ConsoleInterface(ConsolePort& port, WebTemplateSource& files, WebCredentialCheck check,
                                   ConsoleSessions& sessions, SignInThrottle& throttle,
                                   ConsoleOptions options)
    : port_(port),
      files_(files),
      check_(std::move(check)),
      sessions_(sessions),
      throttle_(throttle),
      options_(options),
      users_(port.MasterUserList()) {}

// Query text is ignored. "/console" and anything under "/console/" belong to the console;
// "/consoles" does not.
bool ConsoleInterface::Owns(std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  return path == "/console" || path.starts_with(kPrefix);
}

// Any exception thrown by the handlers becomes a 500 JSON error carrying its message.
WebResponse ConsoleInterface::Handle(const WebRequest& request) {
  try {
    return HandleChecked(request);
  } catch (const std::exception& error) {
    return JsonError(500, error.what());
  } catch (...) {
    return JsonError(500, "Internal error.");
  }
}

// A missing file gives 404. Static files are sent with "no-cache" so the browser revalidates them,
// while noStore keeps the base "no-store" header.
WebResponse ConsoleInterface::File(std::string_view name, bool noStore) {
  std::optional<std::string> text = files_.Read(name);
  if (!text) return Reply(404, "text/plain; charset=UTF-8", "Not found.");
  WebResponse response = Reply(200, ContentTypeOf(name), std::move(*text));
  if (!noStore) {
    for (auto& [key, value] : response.headers) {
      if (key == "Cache-Control") value = "no-cache";
    }
  }
  return response;
}

WebResponse ConsoleInterface::HandleChecked(const WebRequest& request) {
  const std::string_view target = request.target;
  // Only targets that Owns accepts reach this method, so path is either "/console" or starts with
  // kPrefix.
  const std::string_view path = target.substr(0, target.find('?'));
  const std::string& method = request.method;
  if (method != "GET" && method != "HEAD" && method != "POST") {
    WebResponse response = JsonError(405, "Method not allowed.");
    response.headers.emplace_back("Allow", "GET, HEAD, POST");
    return response;
  }
  // This must come before the substr below, which assumes the path is at least as long as kPrefix.
  if (path == "/console") return Redirect("/console/");
  // For example, target "/console/api/log?id=3" gives rest "api/log".
  const std::string_view rest = path.substr(kPrefix.size());

  // Cross-site POSTs are refused before any route is chosen, sign-in included.
  if (method == "POST" && FromAnotherSite(request)) {
    port_.AddToLog("Cross-site console request refused: " + std::string(path) + " (" + request.peerAddress +
                   ")");
    return JsonError(403, "Cross-site request refused.");
  }
  // Sign-in, linking and first start run without a session. A GET of the sign-in or first-start
  // address just redirects to the console page.
  if (rest == "signin") {
    if (method != "POST") return Redirect("/console/");
    return SignIn(request);
  }
  if (rest == "link" && method != "POST") return Link(request);
  if (rest == "firststart") {
    if (method != "POST") return Redirect("/console/");
    return FirstStart(request);
  }
  // Static files need no session, and only names that IsServedName accepts reach the file source.
  if (method == "GET" && IsServedName(rest)) return File(rest, false);

  // A missing Cookie header reads as empty text, which means no cookie and no session.
  const std::optional<std::string> cookie =
      CookieValue(FindHeader(request.headers, "Cookie").value_or(""), kConsoleCookie);
  const std::optional<ConsoleSession> session = cookie ? sessions_.Use(*cookie) : std::nullopt;

  // The console root shows the sign-in page, with an empty message, to a visitor without a
  // session, and the app page to one with a session.
  if (rest.empty() || rest == "index.html") {
    if (method == "POST") return JsonError(405, "Method not allowed.");
    if (!session) {
      const std::optional<std::string> page = files_.Read(kSignInPage);
      if (!page) return Reply(404, "text/plain; charset=UTF-8", "Not found.");
      return Reply(200, "text/html; charset=UTF-8", FillTemplate(*page, {{"%MESSAGE%", ""}}));
    }
    return File(kAppPage, true);
  }
  // Every route below needs a session.
  if (!session) return JsonError(401, "Not signed in.");

  if (method == "POST") {
    const std::string_view form = request.body;
    // The token header takes precedence over the form's "token" field; with neither, the empty
    // text is compared.
    const std::string token = std::string(
        FindHeader(request.headers, kConsoleTokenHeader).value_or(FormValue(form, "token").value_or("")));
    if (!SecretsEqual(token, session->token)) {
      port_.AddToLog("Console request without its token refused: " + std::string(path) + " (" +
                     request.peerAddress + ")");
      return JsonError(403, "The request's token is missing or wrong.");
    }
    // Ends the session on the server, then replaces the cookie with an empty, expired one that has
    // the same path and attributes.
    if (rest == "signout") {
      sessions_.End(session->id);
      port_.AddToLog("Console sign-out: " + session->user + " (" + request.peerAddress + ")");
      WebResponse response = Redirect("/console/");
      response.headers.emplace_back("Set-Cookie",
                                    std::string(kConsoleCookie) +
                                        "=; Path=/console; Max-Age=0; HttpOnly; SameSite=Strict" +
                                        (options_.secure || request.secure ? "; Secure" : ""));
      return response;
    }
    if (rest == "api/command") return Command(request, *session);
    if (rest == "api/discover") return Json(200, "{\"text\":" + JsonString(port_.Discover()) + "}");
    if (rest == "api/pins/accept") return AcceptKey(request, *session);
    if (rest == "api/wake") return Wake(request);
    // StartWalk returns an error text; an empty text means the walk started.
    if (rest == "api/walk") {
      const std::string error = port_.StartWalk(FormValue(request.body, "start").value_or(""),
                                                FormValue(request.body, "end").value_or(""));
      return Json(200, "{\"started\":" + std::string(error.empty() ? "true" : "false") +
                           ",\"error\":" + JsonString(error) + "}");
    }
    if (rest == "api/settings") return SaveSettings(request.body);
    if (rest == "api/walk/stop") {
      port_.StopWalk();
      return Json(200, "{\"stopped\":true}");
    }
    if (rest.starts_with("api/users/")) return Users(rest, request, *session);
    return JsonError(404, "Not found.");
  }

  // From here on, only GET and HEAD requests remain, and both run the same code.
  if (rest == "api/session") {
    // Hands the page its session token, which every later POST must send back.
    return Json(200,
                "{\"user\":" + JsonString(session->user) + ",\"token\":" + JsonString(session->token) + "}");
  }
  if (rest == "api/computers") {
    // Lists the caption of every column, then one ComputerJson object for each record in the
    // port's current list.
    std::string json = "{\"columns\":[";
    for (int column = 1; column <= kColumnCount; ++column) {
      if (column > 1) json += ',';
      json += JsonString(ColumnCaption(column));
    }
    json += "],\"computers\":[";
    bool first = true;
    for (const TComputer& computer : port_.Computers()) {
      if (!first) json += ',';
      first = false;
      json += ComputerJson(computer);
    }
    json += "]}";
    return Json(200, std::move(json));
  }
  if (rest == "api/users") return Users(rest, request, *session);
  if (rest == "api/pins") return Pins();
  if (rest == "api/settings") {
    // Returns the settings as JSON for the settings form; SaveSettings reads the same keys.
    const TmanagerSettings v = port_.CurrentSettings();
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    return Json(200, "{\"startip\":" + JsonString(v.startip) + ",\"endip\":" + JsonString(v.endip) +
                         ",\"scantimeout\":" + std::to_string(v.scantimeout) + ",\"udptimeout\":" +
                         std::to_string(v.udptimeout) + ",\"httptimeout\":" + std::to_string(v.httptimeout) +
                         ",\"refreshtime\":" + std::to_string(v.refreshtime) +
                         ",\"webserverport\":" + std::to_string(v.webserverport) +
                         ",\"autorefresh\":" + flag(v.autorefresh) + ",\"hideupdate\":" + flag(v.hideupdate) +
                         ",\"enablewebserver\":" + flag(v.enablewebserver) + ",\"trayminimize\":" +
                         flag(v.trayminimize) + ",\"broadcastip\":" + JsonString(v.broadcastip) +
                         ",\"wolip\":" + JsonString(v.wolip) + ",\"wolport\":" + std::to_string(v.wolport) +
                         ",\"webserveraddress\":" + JsonString(v.webserveraddress) +
                         ",\"webserverhosts\":" + JsonString(v.webserverhosts) + "}");
  }
  if (rest == "api/rdp") {
    // The computer id comes from the query string. An unknown id, or an address that IsSafeHost
    // rejects, gives 400.
    const std::size_t question = target.find('?');
    const std::vector<TComputer> computers = port_.Computers();
    const TComputer* computer = FindById(
        computers,
        FormValue(question == std::string_view::npos ? std::string_view() : target.substr(question + 1), "id")
            .value_or(""));
    if (!computer || !IsSafeHost(computer->RemoteIP)) return JsonError(400, "No such computer.");
    // A minimal remote desktop file that points at port 3389 and asks the user for credentials.
    WebResponse response =
        Reply(200, "application/x-rdp",
              "full address:s:" + computer->RemoteIP + ":3389\r\nprompt for credentials:i:1\r\n");
    std::string file;
    // The download name keeps the letters, digits, "-" and "_" of the computer name and turns
    // every other byte into "_". "PC 01" gives "PC_01.rdp", and an empty name gives
    // "computer.rdp".
    for (const char c : computer->ComputerName) {
      file += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    }
    response.headers.emplace_back(
        "Content-Disposition",
        "attachment; filename=\"" + (file.empty() ? std::string("computer") : file) + ".rdp\"");
    return response;
  }
  if (rest == "api/walk") {
    const WalkProgress walk = port_.Walk();
    return Json(200, "{\"running\":" + std::string(walk.running ? "true" : "false") + ",\"total\":" +
                         std::to_string(walk.total) + ",\"handled\":" + std::to_string(walk.handled) +
                         ",\"text\":" + JsonString(WalkProgressText(walk)) + "}");
  }
  if (rest == "api/layouts") {
    const std::size_t question = target.find('?');
    return Layouts(question == std::string_view::npos ? std::string_view() : target.substr(question + 1),
                   *session);
  }
  // Both log routes take the computer id and the date from the query string.
  if (rest == "api/logdays" || rest == "api/log") {
    const std::size_t question = target.find('?');
    return Logs(rest, question == std::string_view::npos ? std::string_view() : target.substr(question + 1),
                *session);
  }
  // Opens the event stream with an SSE comment line; a HEAD request ends there.
  if (rest == "api/events") {
    WebResponse response = Reply(200, "text/event-stream; charset=UTF-8", ": open\n\n");
    if (method == "HEAD") return response;
    // The stream is registered under the session id captured now, and Publish later drops it once
    // that session is gone. The callback captures this.
    response.openStream = [this, id = session->id](std::shared_ptr<WebStreamSink> sink) {
      events_.Add(id, std::move(sink));
    };
    return response;
  }
  return JsonError(404, "Not found.");
}

WebResponse ConsoleInterface::SignIn(const WebRequest& request) {
  const std::optional<std::string> page = files_.Read(kSignInPage);
  if (!page) return Reply(404, "text/plain; charset=UTF-8", "Not found.");
  auto refuse = [&](int status, std::string_view message) {
    return Reply(status, "text/html; charset=UTF-8",
                 FillTemplate(*page, {{"%MESSAGE%", "<p class=\"message\" role=\"alert\">" +
                                                        HtmlEscape(message) + "</p>"}}));
  };
  const std::chrono::milliseconds wait = throttle_.Wait(request.peerAddress);
  if (wait.count() > 0) {
    // Rounds the wait up to whole seconds: 1500 ms gives 2, and 1 ms gives 1.
    const auto seconds = (wait.count() + 999) / 1000;
    WebResponse response =
        refuse(429, "Too many failed sign-ins. Try again in " + std::to_string(seconds) + " seconds.");
    response.headers.emplace_back("Retry-After", std::to_string(seconds));
    return response;
  }
  const std::string user = FormValue(request.body, "user").value_or("");
  const std::string password = FormValue(request.body, "password").value_or("");
  // Only the admin level is accepted. A valid user at any other level is refused with the same
  // message as a wrong password, and the failure is counted for the peer address.
  if (check_(user, password) != kLevelAdmin) {
    throttle_.RecordFailure(request.peerAddress);
    port_.AddToLog("Console sign-in refused: " + user + " (" + request.peerAddress + ")");
    return refuse(401, "Wrong user name or password, or not an administrator.");
  }
  throttle_.RecordSuccess(request.peerAddress);
  // A desktop program without a login takes the first administrator who signs in on this computer.
  if (options_.links != nullptr && IsLoopbackPeer(request.peerAddress) &&
      options_.links->AdoptOwner({user, password})) {
    port_.AdoptLogin({user, password});
  }
  return OpenSession({user, password}, request, "Console sign-in: ");
}

// Opens a session that holds the user and password, logs it with how as the prefix, and sets the
// cookie. The cookie has no Max-Age, so the browser keeps it only for its own session. Secure is
// added when the options require it or the request itself was secure.
WebResponse ConsoleInterface::OpenSession(const Credentials& credentials, const WebRequest& request,
                                          std::string_view how) {
  const ConsoleSession session = sessions_.Open(credentials.username, credentials.password);
  port_.AddToLog(std::string(how) + credentials.username + " (" + request.peerAddress + ")");
  WebResponse response = Redirect("/console/");
  response.headers.emplace_back("Set-Cookie", std::string(kConsoleCookie) + "=" + session.id +
                                                  "; Path=/console; HttpOnly; SameSite=Strict" +
                                                  (options_.secure || request.secure ? "; Secure" : ""));
  return response;
}

// The pins' JSON: each pinned address, or one whose changed key waits, with the list's short text.
WebResponse ConsoleInterface::Pins() {
  std::string json = "{\"pins\":[";
  bool first = true;
  for (const PinView& pin : port_.Pins()) {
    if (!first) json += ',';
    first = false;
    json += "{\"address\":" + JsonString(pin.address) + ",\"fingerprint\":" + JsonString(pin.fingerprint) +
            ",\"changed\":" + JsonString(pin.changed) + ",\"text\":" + JsonString(PinColumnText(pin)) + "}";
  }
  return Json(200, json + "]}");
}

WebResponse ConsoleInterface::AcceptKey(const WebRequest& request, const ConsoleSession& session) {
  const std::string address = FormValue(request.body, "address").value_or("");
  const std::string shown = FormValue(request.body, "fingerprint").value_or("");
  // Both fields must be non-empty before the port is asked. Either way the attempt is logged, and
  // the reply is 404 when no key was accepted.
  const bool accepted = !address.empty() && !shown.empty() && port_.AcceptChangedKey(address, shown);
  port_.AddToLog("Console: " + session.user +
                 (accepted ? " accepted the new key of " : " found no changed key of ") + address + " (" +
                 request.peerAddress + ")");
  return Json(accepted ? 200 : 404, std::string("{\"accepted\":") + (accepted ? "true" : "false") + "}");
}

// Builds the command call, resolves the selected ids to current records, sends to their addresses,
// and returns one result per target together with outcome counts.
WebResponse ConsoleInterface::Command(const WebRequest& request, const ConsoleSession& session) {
  const std::string command = FormValue(request.body, "command").value_or("");
  const std::string layout = FormValue(request.body, "layout").value_or("");
  std::optional<CommandCall> call;
  // A layout command needs only a layout name here. The call stays empty and SendLayoutCommand
  // builds the request later.
  if (IsLayoutCommand(command)) {
    if (layout.empty()) return JsonError(400, "Choose a layout first.");
  } else {
    // The hideupdate value from the current settings is used when the call is built.
    ConsoleCall made = ConsoleCommandCall(command, request.body, port_.CurrentSettings().hideupdate);
    if (!made.call) return JsonError(400, made.error);
    call = std::move(made.call);
  }
  const std::vector<std::string> ids = FormValues(request.body, "id");
  if (ids.empty()) return JsonError(400, "No computer selected.");
  if (ids.size() > kMaxAddressesPerCommand) return JsonError(400, "Too many computers selected.");

  // The selection names records by id; each goes to the address the inventory has for it now.
  const std::vector<TComputer> computers = port_.Computers();
  std::vector<const TComputer*> targets;
  // Any unknown id fails the whole request before anything is sent.
  for (const std::string& text : ids) {
    const std::int64_t id = ParseNumber(text).value_or(-1);
    const auto found = std::find_if(computers.begin(), computers.end(), [id](const TComputer& c) {
      return static_cast<std::int64_t>(c.id) == id;
    });
    if (found == computers.end()) return JsonError(400, "No computer with the id " + text + ".");
    // These are pointers into the local copy computers, which outlives every use below.
    targets.push_back(&*found);
  }
  std::vector<std::string> addresses;
  for (const TComputer* computer : targets) addresses.push_back(computer->RemoteIP);
  const Credentials credentials{session.user, session.password};
  // With a call, the port sends it; otherwise it is a layout command, which locks when the command
  // is "locklayout".
  const std::vector<WebCommandResult> results =
      call ? port_.SendCommands(addresses, *call, credentials)
           : SendLayoutCommand(port_, addresses, command == "locklayout", layout, credentials);

  OutcomeCounts counts;
  std::string json = "{\"command\":" + JsonString(command) + ",\"results\":[";
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // A target with no result at its index gets a default-constructed result, so the array always
    // has exactly one entry per target.
    const WebCommandResult result = i < results.size() ? results[i] : WebCommandResult{};
    counts.Add(result.outcome);
    if (i > 0) json += ',';
    json += "{\"id\":" + std::to_string(targets[i]->id) +
            ",\"name\":" + JsonString(targets[i]->ComputerName) +
            ",\"address\":" + JsonString(targets[i]->RemoteIP) + ",\"outcome\":\"" +
            std::string(OutcomeWord(result.outcome)) + "\",\"text\":" + JsonString(result.text) + "}";
  }
  json += "],\"counts\":{\"done\":" + std::to_string(counts.done) +
          ",\"refused\":" + std::to_string(counts.refused) + ",\"failed\":" + std::to_string(counts.failed) +
          ",\"noEffect\":" + std::to_string(counts.noEffect) + "}}";
  return Json(200, std::move(json));
}

WebResponse ConsoleInterface::Logs(std::string_view rest, std::string_view query,
                                   const ConsoleSession& session) {
  const std::vector<TComputer> computers = port_.Computers();
  const TComputer* computer = FindById(computers, FormValue(query, "id").value_or(""));
  if (!computer) return JsonError(400, "No such computer.");
  CalendarDate date;
  date.year = static_cast<int>(ParseNumber(FormValue(query, "year").value_or("")).value_or(0));
  date.month = static_cast<int>(ParseNumber(FormValue(query, "month").value_or("")).value_or(0));
  // The day defaults to 1, so the month listing needs only year and month.
  date.day = static_cast<int>(ParseNumber(FormValue(query, "day").value_or("1")).value_or(0));
  // The year must be in 1900..9999, the month in 1..12, and the day within that month, so day 31
  // of a 30-day month is refused.
  if (date.year < 1900 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > DaysInMonthOf(date.year, date.month)) {
    return JsonError(400, "No such date.");
  }
  const Credentials credentials{session.user, session.password};
  // Lists the days of the month that have logs. Only a Refused outcome stops here; any other reply
  // goes to the parser, and its error text is returned.
  if (rest == "api/logdays") {
    const std::optional<HttpLookupResult> reply =
        port_.Fetch(computer->RemoteIP, ListLogsCommand(date), credentials);
    if (!reply) return JsonError(503, "The manager is stopping.");
    const CommandOutcome outcome = ClassifyReply("listlogs", *reply, computer->RemoteIP);
    if (outcome.outcome == Outcome::Refused) return JsonError(200, OutcomeLine(outcome));
    const FetchResult<std::vector<int>> days = ParseLogListReply(*reply);
    if (!days) return JsonError(200, days.error());
    std::string json = "{\"days\":[";
    bool first = true;
    for (const int day : BoldDays(days.value(), date.year, date.month)) {
      if (!first) json += ',';
      first = false;
      json += std::to_string(day);
    }
    return Json(200, json + "]}");
  }
  const std::optional<HttpLookupResult> reply =
      port_.Fetch(computer->RemoteIP, GetLogCommand(date), credentials);
  // The port returns nothing when the manager is stopping.
  if (!reply) return JsonError(503, "The manager is stopping.");
  const CommandOutcome outcome = ClassifyReply("getlog", *reply, computer->RemoteIP);
  // For a single log, any outcome other than Done ends with the outcome line as the error.
  if (outcome.outcome != Outcome::Done) return JsonError(200, OutcomeLine(outcome));
  const std::string text = ExtractLogText(reply->body);
  return Json(200, "{\"date\":" + JsonString(ShortDateText(date)) + ",\"text\":" + JsonString(text) +
                       ",\"size\":" + JsonString(LogSizeText(text)) +
                       ",\"lines\":" + JsonString(LogLinesText(text)) + "}");
}

// Fetches the layout list from the computer and returns the names, plus the index of the one that
// matches the record's LayoutFile.
WebResponse ConsoleInterface::Layouts(std::string_view query, const ConsoleSession& session) {
  const std::vector<TComputer> computers = port_.Computers();
  const TComputer* computer = FindById(computers, FormValue(query, "id").value_or(""));
  if (!computer) return JsonError(400, "No such computer.");
  const std::optional<HttpLookupResult> reply =
      port_.Fetch(computer->RemoteIP, ListLayoutsCommand(), Credentials{session.user, session.password});
  if (!reply) return JsonError(503, "The manager is stopping.");
  const CommandOutcome outcome = ClassifyReply("listlayouts", *reply, computer->RemoteIP);
  if (outcome.outcome != Outcome::Done) return JsonError(200, OutcomeLine(outcome));
  const std::vector<std::string> names = LayoutNames(ParseLayoutList(reply->body));
  std::string json = "{\"names\":[";
  for (std::size_t i = 0; i < names.size(); ++i) json += (i > 0 ? "," : "") + JsonString(names[i]);
  return Json(
      200, json + "],\"current\":" + std::to_string(CurrentLayoutIndex(names, computer->LayoutFile)) + "}");
}

// Resolves each id in order, sends a wake packet to its MAC address and collects the port's text
// for it. An unknown id returns 400 at once, after the ids before it have already been woken.
WebResponse ConsoleInterface::Wake(const WebRequest& request) {
  const std::vector<TComputer> computers = port_.Computers();
  std::string json = "{\"results\":[";
  bool first = true;
  for (const std::string& id : FormValues(request.body, "id")) {
    const TComputer* computer = FindById(computers, id);
    if (!computer) return JsonError(400, "No computer with the id " + id + ".");
    if (!first) json += ',';
    first = false;
    json += "{\"name\":" + JsonString(computer->ComputerName) +
            ",\"text\":" + JsonString(port_.WakeOnLan(computer->MACaddress)) + "}";
  }
  return Json(200, json + "]}");
}

// Starts from the current settings and changes only the fields present in the form; absent keys
// keep their values.
WebResponse ConsoleInterface::SaveSettings(std::string_view form) {
  TmanagerSettings v = port_.CurrentSettings();
  std::string bad;
  auto number = [&](const char* key, int& value, int low, int high) {
    const std::optional<std::string> text = FormValue(form, key);
    if (!text) return;
    const std::optional<std::int64_t> parsed = ParseNumber(*text);
    // A non-numeric or out-of-range value marks the key bad; for example, refreshtime "500" is
    // below 1000. Later bad keys overwrite earlier ones, so the error names the last bad key.
    if (!parsed || *parsed < low || *parsed > high) {
      bad = key;
      return;
    }
    value = static_cast<int>(*parsed);
  };
  auto text = [&](const char* key, std::string& value) {
    if (const std::optional<std::string> given = FormValue(form, key)) value = *given;
  };
  auto flag = [&](const char* key, bool& value) {
    // Any given value other than "1" or "true" turns the flag off.
    if (const std::optional<std::string> given = FormValue(form, key))
      value = *given == "1" || *given == "true";
  };
  text("startip", v.startip);
  text("endip", v.endip);
  number("scantimeout", v.scantimeout, 1, 600000);
  number("udptimeout", v.udptimeout, 1, 600000);
  number("httptimeout", v.httptimeout, 1, 600000);
  number("refreshtime", v.refreshtime, 1000, 86400000);
  number("webserverport", v.webserverport, 0, kMaxPort);
  number("wolport", v.wolport, 0, kMaxPort);
  flag("autorefresh", v.autorefresh);
  flag("hideupdate", v.hideupdate);
  flag("enablewebserver", v.enablewebserver);
  flag("trayminimize", v.trayminimize);
  text("broadcastip", v.broadcastip);
  text("wolip", v.wolip);
  text("webserveraddress", v.webserveraddress);
  text("webserverhosts", v.webserverhosts);
  // One bad number refuses the whole form, and nothing is saved.
  if (!bad.empty()) return JsonError(400, "The value of " + bad + " is not valid.");
  // The port receives the settings together with the web server port as text.
  if (!port_.SaveAndApplySettings(v, std::to_string(v.webserverport)))
    return JsonError(500, "The settings could not be saved.");
  return Json(200, "{\"saved\":true}");
}

// Callers hold usersMutex_. When the editor shows a computer's list, the list is "copy" with that
// computer's host; otherwise it is "master" with an empty host.
std::string ConsoleInterface::UserRowsJson() const {
  std::string json = "{\"list\":\"";
  json += users_.CurrentView() == UserListEditor::View::Computer ? "copy" : "master";
  json += "\",\"host\":" +
          JsonString(users_.CurrentView() == UserListEditor::View::Computer ? users_.ComputerHost() : "") +
          ",\"rows\":[";
  bool first = true;
  // The password hashes stay in the manager.
  for (const UserRow& row : users_.Rows()) {
    if (!first) json += ',';
    first = false;
    json += "{\"name\":" + JsonString(row.name) + ",\"level\":" + JsonString(row.permissionName) + "}";
  }
  return json + "]}";
}

WebResponse ConsoleInterface::Users(std::string_view rest, const WebRequest& request,
                                    const ConsoleSession& session) {
  const std::string_view form = request.body;
  // Listing always switches the editor back to the master list.
  if (rest == "api/users") {
    std::lock_guard lock(usersMutex_);
    users_.ShowMaster();
    return Json(200, UserRowsJson());
  }
  // Fetches a computer's user list. A Refused outcome becomes a failure text and any other reply
  // is parsed; the editor then shows the result or returns its error.
  if (rest == "api/users/fetch") {
    const std::vector<TComputer> computers = port_.Computers();
    const TComputer* computer = FindById(computers, FormValue(form, "id").value_or(""));
    if (!computer) return JsonError(400, "No such computer.");
    const std::optional<HttpLookupResult> reply =
        port_.Fetch(computer->RemoteIP, GetUserListCommand(), Credentials{session.user, session.password});
    if (!reply) return JsonError(503, "The manager is stopping.");
    const CommandOutcome outcome = ClassifyReply("getuserlist", *reply, computer->RemoteIP);
    const FetchResult<IniDocument> fetched = outcome.outcome == Outcome::Refused
                                                 ? FetchResult<IniDocument>::Fail(OutcomeLine(outcome))
                                                 : ParseUserListReply(*reply);
    // The network fetch finishes before the lock is taken, so other user-list requests wait only
    // for the editor update.
    std::lock_guard lock(usersMutex_);
    const EditOutcome shown = users_.ShowFetched(computer->RemoteIP, fetched);
    if (!shown.ok) return JsonError(200, shown.error);
    return Json(200, UserRowsJson());
  }
  const std::string list = FormValue(form, "list").value_or("");
  const std::string name = FormValue(form, "name").value_or("");
  const std::string password = FormValue(form, "password").value_or("");
  // A missing or non-numeric level becomes -1 and is passed on for the editor to judge.
  const int level = static_cast<int>(ParseNumber(FormValue(form, "level").value_or("")).value_or(-1));
  std::lock_guard lock(usersMutex_);
  UserListEditor::Target target;
  // Editing the master list also switches the view to it. A copy can be edited only while the
  // editor shows a computer's list, and that list's current target is used.
  if (list == "master") {
    target.view = UserListEditor::View::Master;
    users_.ShowMaster();
  } else if (list == "copy" && users_.CurrentView() == UserListEditor::View::Computer) {
    target = users_.CurrentTarget();
  } else {
    return JsonError(400, "No such list.");
  }
  EditOutcome outcome;
  try {
    if (rest == "api/users/add") {
      outcome = users_.Add(target, name, password, level);
    } else if (rest == "api/users/edit") {
      // An empty password in an edit keeps the old password.
      const std::optional<std::string> newPassword =
          password.empty() ? std::nullopt : std::optional(password);
      outcome = users_.Edit(target, FormValue(form, "old").value_or(""), name, newPassword, level);
    } else if (rest == "api/users/delete") {
      outcome = users_.Delete(target, name);
    } else {
      return JsonError(404, "Not found.");
    }
  } catch (const std::exception& error) {
    // An exception from the editor becomes a failed outcome, and its message is returned as the
    // error text.
    outcome = EditOutcome{false, error.what()};
  }
  if (!outcome.ok) return JsonError(200, outcome.error);
  // The log line names the action from the route, for example "add" for api/users/add.
  port_.AddToLog("Console: user list (" + list + ") changed by " + session.user + ": " +
                 std::string(rest.substr(std::string_view("api/users/").size())) + " " + name);
  return Json(200, UserRowsJson());
}

// Streams whose session sessions_ no longer reports as alive are closed and removed during this
// publish.
void ConsoleInterface::Publish(std::string_view event, std::string_view data) {
  events_.Publish(event, data, [this](std::string_view id) { return sessions_.Alive(id); });
}

void ConsoleInterface::PublishComputer(const TComputer& computer) {
  Publish("computer", ComputerJson(computer));
}

void ConsoleInterface::PublishLog(std::string_view line) {
  // Log lines go out as a JSON string, so the frame's data holds no raw newline.
  Publish("log", JsonString(line));
}

void ConsoleInterface::PublishWalkEnded() {
  Publish("walk", "{}");
}

void ConsoleInterface::PublishInventory() {
  Publish("inventory", "{}");
}

WebFrontDoor::WebFrontDoor(ConsoleInterface& console, const WebInterface& phone,
                           std::vector<std::string> allowedHosts, PlainHttp plain)
    : console_(console), phone_(phone), allowedHosts_(std::move(allowedHosts)), plain_(plain) {}

// Checks every request in turn. Plain HTTP from another computer is refused when only loopback may
// use it. Then a console request, or any request that has a Host, must name an allowed host. What
// passes goes to the console or to the phone pages.
WebResponse WebFrontDoor::Handle(const WebRequest& request) {
  const std::optional<std::string_view> host = FindHeader(request.headers, "Host");
  // Only the literal loopback addresses count as this computer.
  const bool fromHere = request.peerAddress == "127.0.0.1" || request.peerAddress == "::1";
  if (!request.secure && plain_ == PlainHttp::kLoopbackOnly && !fromHere) {
    // Nothing of the request is looked at: its password or session would have crossed in clear.
    WebResponse response;
    response.status = 403;
    response.headers = {{"Content-Type", "text/plain; charset=UTF-8"}, {"Cache-Control", "no-store"}};
    // The hint repeats the Host header and the target, so the user sees which https address to
    // use.
    response.body = "This server answers plain HTTP on this computer only: use https://" +
                    std::string(host.value_or("this-server")) + request.target;
    return response;
  }
  // A console request without a Host is checked against the empty name and refused. A phone-page
  // request without a Host skips the check.
  const bool console = ConsoleInterface::Owns(request.target);
  // A script of the phone pages may speak HTTP/1.0 without a Host; a browser always sends one.
  if ((host || console) && !HostAllowed(host.value_or(""), allowedHosts_)) {
    WebResponse response;
    // 421 Misdirected Request: the name the client used is not one this server answers to.
    response.status = 421;
    response.headers = {{"Content-Type", "text/plain; charset=UTF-8"}, {"Cache-Control", "no-store"}};
    response.body = "This server does not answer to that host name.";
    return response;
  }
  return console ? console_.Handle(request) : phone_.Handle(request);
}

}  // namespace brivak::manager
