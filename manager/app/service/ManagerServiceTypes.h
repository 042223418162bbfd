// The types the manager's controller (ManagerService) and its parts share with their callers: the
// observers and how they are reached, what a command reports, and what the controller is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/UserList.h"
#include "manager/core/commands/CommandOutcome.h"
#include "manager/core/commands/CommandUrls.h"
#include "manager/core/inventory/Computer.h"
#include "manager/core/inventory/EventDatagram.h"
#include "manager/core/trust/KeyPins.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Processes.h"
#include "platform/RegistryStore.h"

// Declared only: their headers bring the network library (and with it, on Windows, windows.h and
// its macros) into every file that includes this one.
namespace brivak::net {
struct TlsIdentity;
}  // namespace brivak::net
namespace brivak::manager::net {
class LockerTls;
}  // namespace brivak::manager::net

namespace brivak::manager::app {

// Runs a closure on the observer's thread (the window's UI thread, the headless loop). Must not
// run it inline when called from the io thread while that thread holds the service's lock: a
// queued post is what is expected.
using UiPost = std::function<void(std::function<void()>)>;

// One change of the log panel's text.
struct LogChange {
  enum class Kind { Line, Append, Cleared };
  Kind kind = Kind::Line;
  std::string text;  // the new line (DebugLine lines start with ":"), or the appended text
  // A line of the debug view: a request, a locker's raw reply or a trace line. The window shows
  // them only when asked; the other lines speak to administrators.
  bool request = false;
};

// Where one command went: the record's name (may be empty) and the address it was sent to.
struct CommandTarget {
  std::string computerName;
  std::string address;  // dotted IPv4 (the record's RemoteIP)
};

// The outcome of one command at one computer.
struct CommandReport {
  std::uint64_t requestId = 0;  // as returned by SendCommand
  CommandTarget target;
  std::string command;     // the command word
  CommandOutcome outcome;  // done, refused or failed, with the locker's text or the failure
  bool ok = false;         // the outcome is done
  int status = 0;          // the HTTP status when a reply came
  std::string reply;       // the reply body (also on an error status)
};

// The observers. Each may be empty. All run through UiPost.
struct ManagerObservers {
  // Records were removed or reordered (or, without computerUpdated, anything changed): read
  // Inventory() again.
  std::function<void()> inventoryChanged;
  // One status reply changed or added this one record (a copy; its id is kept). Cheap: no copy of
  // the inventory is made for it.
  std::function<void(const TComputer& record)> computerUpdated;
  std::function<void(const LogChange&)> logChanged;
  // The log line of an event datagram (security or power event) as it went to the log panel.
  std::function<void(const std::string& line)> eventReceived;
  // One per computer of a SendCommand, in the order the replies came.
  std::function<void(const CommandReport&)> commandResult;
  // After the last computer of a SendCommand: how many were done, refused and failed.
  std::function<void(std::uint64_t requestId, const OutcomeCounts& counts)> commandFinished;
  // A discovery ended (`complete`: every query handled), a range walk ended.
  std::function<void(bool complete)> discoveryFinished;
  std::function<void()> rangeScanFinished;
  // The web server started (port: the bound port) or stopped (port 0, error when it failed).
  std::function<void(std::uint16_t port, const std::string& error)> webServerChanged;
};

struct ManagerServiceOptions {
  Credentials credentials;   // the accepted login: `aUsername`, `aPassword`
  std::string theLocalIP;    // sent as "sendto" in discoveries, shown in the web-server link
  std::string computerName;  // this computer's name (the web interface's log line)
  std::string programDir;    // ends in "/": web templates are read from here when present
  // Address the discovery socket, the event listener and the web server bind.
  std::string bindAddress = "0.0.0.0";
  std::uint16_t eventPort = kEventPort;  // 0: any free port (tests)
  bool listenForEvents = true;
  int lockerPort = kLockerCommandPort;  // of commands and fetches
  int statusPort = kLockerCommandPort;  // of status queries (tests use a port of their own)
  // Safety bound of a whole discovery (listening and queries).
  std::chrono::milliseconds discoveryMaxDuration{300000};
  // Read time-out of every request once connected (the connect time-outs are settings); a status
  // query waits no longer for its reply than `scantimeout`.
  std::chrono::milliseconds readTimeout{10000};
  // Start a discovery at once when Start succeeds (the program does; tests may not).
  bool discoverOnStart = true;
  // The channel to lockers over TLS, checked against the pins; made by the service from
  // ManagerServiceDeps::pins (null: plain HTTP, as in a build without TLS).
  std::shared_ptr<net::LockerTls> lockerTls;
};

// What the service uses and does not own; each must outlive it.
struct ManagerServiceDeps {
  const platform::Clock& clock;
  platform::RegistryStore& registry;  // the manager's settings (and the locker's path)
  platform::Processes& processes;     // the remote-desktop client: found in PATH and started
  const UserList& users;              // the manager's own list: web logins, PutUserList
  const platform::FileSystem& files;  // the web pages and the console's files beside the program
  UiPost post;
  // The lockers' pinned keys (lockerpins.txt in the settings folder); null: plain HTTP only.
  KeyPins* pins = nullptr;
  // The manager's own key pair (managerkey.key/.crt in the settings folder), shown to lockers as the
  // client certificate; null: none is shown.
  const brivak::net::TlsIdentity* managerKey = nullptr;
  // The web server's own key pair goes into `settingsFolder` (webserver.key, webserver.crt,
  // owner-only) through `settingsFiles`; either empty: the web server speaks plain HTTP only.
  platform::FileSystem* settingsFiles = nullptr;
  std::string settingsFolder;
};

// The result of RemoteDesktop: started, or the message to show.
struct RemoteDesktopResult {
  bool started = false;
  std::vector<std::string> argv;  // what was started (or would have been)
  std::string message;            // the error text when not started
};

}  // namespace brivak::manager::app
