// The manager's console in the browser, under its own path "/console/": a sign-in page, then the
// console's pages (files shipped with the manager) and their JSON and event-stream requests.
//
//   GET  /console/                 the console, or the sign-in page without a session
//   GET  /console/<name>.css|.js   the console's own files (no session needed: they hold no data)
//   POST /console/signin           form user, password: an Admin of the manager's list opens a
//                                  session (cookie "brivak_console"; HttpOnly, SameSite=Strict,
//                                  Secure over TLS); a desktop program that awaits its owner
//                                  (OneTimeLinks) takes the first one from a loopback address
//   POST /console/signout          ends the session
//   GET  /console/link             query key: a one-time sign-in link (loopback only): a session
//                                  with the desktop owner's credentials, the sign-in page when
//                                  there are none, or the first-start page when the manager's
//                                  list has no administrator yet (OneTimeLinks)
//   POST /console/firststart       form key, password, confirm: writes the list with the
//                                  administrator's password and opens a session (loopback only,
//                                  with the key the first-start page carries)
//   GET  /console/api/session      {"user", "token"}
//   GET  /console/api/computers    {"columns": [...], "computers": [...]}
//   POST /console/api/command      form command, id (repeated) and the command's values (see
//                                  ConsoleCommands.h): the outcome per locker and the counts
//   GET  /console/api/layouts      query id: that locker's layouts {"names", "current"}
//   GET  /console/api/logdays      query id, year, month: the days of that month with a log
//   GET  /console/api/log          query id, year, month, day: that day's log
//   POST /console/api/discover     starts a discovery (records then arrive as events)
//   POST /console/api/wake         form id (repeated): a Wake-on-LAN datagram to each
//   GET  /console/api/users        the master list (the manager's own user list)
//   POST /console/api/users/fetch  form id: a locker's list, kept as a copy and shown
//   POST /console/api/users/add|edit|delete   form list ("master" or "copy": the copy shown),
//                                  name, password, level (edit: old, and an empty password keeps
//                                  the stored one); the list's rows after the change
//   POST /console/api/walk         form start, end: the range walk; GET: its progress
//   POST /console/api/walk/stop    ends the range walk at once
//   GET  /console/api/settings     the manager's settings; POST: form with every one, saved
//                                  and applied ("Save and Apply")
//   GET  /console/api/rdp          query id: a remote-desktop file for that computer
//   GET  /console/api/pins         {"pins": [{"address", "fingerprint", "changed", "text"}]}
//   POST /console/api/pins/accept  form address, fingerprint: the changed key it showed last becomes
//                                  its pin, if it is still the fingerprint the page showed
//   GET  /console/api/events       Server-Sent Events: "computer" (one record), "log" (one line),
//                                  "inventory" (records removed or reordered: read the list again),
//                                  "walk" (the range walk ended)
//
// Every POST but the sign-in carries the session's token in the "X-Console-Token" header (or a
// form field "token"); a POST that a header shows coming from another site is refused. The
// password typed at sign-in is kept in the session only and is what its commands send.
//
// WebFrontDoor puts the Host check in front of both interfaces and hands "/console" and
// everything under "/console/" to the console, the rest to the phone pages' route table.
//
// Threads: Handle is called on web-server threads, several at once; the sessions and the event
// hub guard themselves. Publish* may be called from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/core/commands/CommandUrls.h"
#include "manager/core/commands/HttpLookup.h"
#include "manager/core/commands/RemoteUserList.h"
#include "manager/core/inventory/Computer.h"
#include "manager/core/inventory/RangeWalk.h"
#include "manager/core/settings/ManagerSettings.h"
#include "manager/core/trust/KeyPins.h"
#include "manager/core/web/ConsoleSessions.h"
#include "manager/core/web/OneTimeLinks.h"
#include "manager/core/web/WebInterface.h"
#include "manager/core/web/WebTemplates.h"

namespace brivak::manager {

inline constexpr std::string_view kConsoleCookie = "brivak_console";
inline constexpr std::string_view kConsoleTokenHeader = "X-Console-Token";

// What the console needs of the manager beyond the phone pages' port. Called on web-server
// threads; must not throw.
class ConsolePort {
 public:
  virtual ~ConsolePort() = default;
  virtual std::vector<TComputer> Computers() = 0;
  // Sends `call` to every address at once with `credentials` and waits for each outcome; one
  // result per address, in order.
  virtual std::vector<WebCommandResult> SendCommands(const std::vector<std::string>& addresses,
                                                     const CommandCall& call,
                                                     const Credentials& credentials) = 0;
  // One GET of `call` at every address at once, waiting for every reply; one per address, in
  // order (nullopt when the manager is stopping).
  virtual std::vector<std::optional<HttpLookupResult>> FetchEach(const std::vector<std::string>& addresses,
                                                                 const CommandCall& call,
                                                                 const Credentials& credentials) = 0;
  virtual void AddToLog(std::string_view text) = 0;
  // One GET of `call` at `address` with `credentials`, waiting for the reply; nullopt when the
  // manager is stopping.
  virtual std::optional<HttpLookupResult> Fetch(const std::string& address, const CommandCall& call,
                                                const Credentials& credentials) = 0;
  // Starts a discovery; the text says whether it started.
  virtual std::string Discover() = 0;
  // Sends the Wake-on-LAN datagram for `mac`; the status text.
  virtual std::string WakeOnLan(const std::string& mac) = 0;
  // The manager's own user list, as the user-list editor loads and saves it (a save that would
  // leave it without an Admin throws).
  virtual UserListStore& MasterUserList() = 0;
  // The range walk over start..end: empty when it started, else why not; its progress; its end.
  virtual std::string StartWalk(const std::string& start, const std::string& end) = 0;
  virtual WalkProgress Walk() = 0;
  virtual void StopWalk() = 0;
  // The settings now; "Save and Apply" (false when the store cannot be written).
  virtual TmanagerSettings CurrentSettings() = 0;
  virtual bool SaveAndApplySettings(const TmanagerSettings& settings, std::string_view portText) = 0;
  // The desktop program had no login: from now on its own requests (status queries, the phone
  // pages' commands) carry `login`, an administrator who signed in on this computer.
  virtual void AdoptLogin(const Credentials& /*login*/) {}
  // The lockers' pins (none where the manager keeps no pins), and the administrator's acceptance of
  // the changed key an address showed last (false when none waits there).
  virtual std::vector<PinView> Pins() { return {}; }
  // `shown`: the fingerprint the administrator confirmed (empty: whichever waits).
  virtual bool AcceptChangedKey(const std::string&, const std::string& /*shown*/) { return false; }
};

// The open event streams. Thread-safe.
class ConsoleEvents {
 public:
  void Add(std::string sessionId, std::shared_ptr<WebStreamSink> sink);
  // Sends one event to every stream; streams that closed, or whose session `alive` denies, go.
  void Publish(std::string_view event, std::string_view data,
               const std::function<bool(std::string_view sessionId)>& alive);
  std::size_t Count() const;

 private:
  struct Stream {
    std::string sessionId;
    std::shared_ptr<WebStreamSink> sink;
  };
  mutable std::mutex mutex_;
  std::vector<Stream> streams_;
};

struct ConsoleOptions {
  bool secure = false;  // the cookie gets "Secure" on every request (it has it over TLS anyway)
  // The one-time sign-in links; none: "/console/link" and the first-start page answer 404. Must
  // outlive the interface.
  OneTimeLinks* links = nullptr;
};

// One computer as the console's JSON: {"id", "state", "cells": [17 texts], "keys": {...}}.
std::string ComputerJson(const TComputer& computer);

class ConsoleInterface {
 public:
  // `port`, `files`, `sessions` and `throttle` must outlive this object.
  ConsoleInterface(ConsolePort& port, WebTemplateSource& files, WebCredentialCheck check,
                   ConsoleSessions& sessions, SignInThrottle& throttle, ConsoleOptions options);

  // True for "/console" and every path under "/console/".
  static bool Owns(std::string_view target);
  WebResponse Handle(const WebRequest& request);

  // A record changed; a log line was written: sent to every open event stream.
  void PublishComputer(const TComputer& computer);
  void PublishLog(std::string_view line);
  // Records were removed or reordered: the pages read the list again.
  void PublishInventory();
  // The range walk ended.
  void PublishWalkEnded();
  std::size_t OpenStreams() const { return events_.Count(); }

 private:
  WebResponse HandleChecked(const WebRequest& request);
  WebResponse SignIn(const WebRequest& request);
  WebResponse Link(const WebRequest& request);
  WebResponse FirstStart(const WebRequest& request);
  WebResponse FirstStartPage(int status, std::string_view message);
  bool NeedsFirstStart() const;
  WebResponse OpenSession(const Credentials& credentials, const WebRequest& request, std::string_view how);
  WebResponse Command(const WebRequest& request, const ConsoleSession& session);
  WebResponse Pins();
  WebResponse AcceptKey(const WebRequest& request, const ConsoleSession& session);
  WebResponse File(std::string_view name, bool noStore);
  WebResponse Logs(std::string_view rest, std::string_view query, const ConsoleSession& session);
  WebResponse Layouts(std::string_view query, const ConsoleSession& session);
  WebResponse Wake(const WebRequest& request);
  WebResponse SaveSettings(std::string_view form);
  WebResponse Users(std::string_view rest, const WebRequest& request, const ConsoleSession& session);
  std::string UserRowsJson() const;  // with usersMutex_ held
  void Publish(std::string_view event, std::string_view data);

  ConsolePort& port_;
  WebTemplateSource& files_;
  WebCredentialCheck check_;
  ConsoleSessions& sessions_;
  SignInThrottle& throttle_;
  ConsoleOptions options_;
  ConsoleEvents events_;
  // The user lists: one editor for every session (the copies it fetched are shared), guarded.
  mutable std::mutex usersMutex_;
  UserListEditor users_;
};

// Which requests in plain HTTP are answered: all of them, or (where the server also speaks TLS and
// the setting `webserverplain` is off) only those from this computer (127.0.0.1, ::1).
enum class PlainHttp { kEveryone, kLoopbackOnly };

// The plain-HTTP rule, the Host check, then the console or the phone pages.
class WebFrontDoor {
 public:
  // `console` and `phone` must outlive this object.
  WebFrontDoor(ConsoleInterface& console, const WebInterface& phone, std::vector<std::string> allowedHosts,
               PlainHttp plain = PlainHttp::kEveryone);
  WebResponse Handle(const WebRequest& request);

 private:
  ConsoleInterface& console_;
  const WebInterface& phone_;
  const std::vector<std::string> allowedHosts_;
  const PlainHttp plain_;
};

}  // namespace brivak::manager
