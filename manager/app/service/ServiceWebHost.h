// The web-host part of the manager's controller: the web interface's server, started and stopped
// as the settings say (a running server keeps its port) on the address they name, with the phone
// pages read from the program folder when they are there and the shipped texts otherwise, and the
// console (its sessions, its sign-in throttle, its event streams) served from the folder "console"
// beside the program.
//
// Threads: Apply and Port may be called from any thread; the server pointers are guarded by the
// part's own lock, which Stop and Release take too. The server's handlers run on its own threads
// and reach the rest of the controller through `port` (WebManagerPort). StopServers is a step of
// the controller's Stop (handlers still running stop waiting); Release waits for them to end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <mutex>
#include <vector>

#include "common/UserList.h"
#include "manager/app/service/ManagerServiceTypes.h"
#include "manager/app/service/ServiceRuntime.h"
#include "manager/core/settings/ManagerSettings.h"
#include "manager/core/web/ConsoleInterface.h"
#include "manager/core/web/ConsoleSessions.h"
#include "manager/core/web/OneTimeLinks.h"
#include "manager/core/web/WebInterface.h"
#include "manager/core/web/WebTemplates.h"
#include "platform/FileSystem.h"

namespace brivak::manager::net {
class WebServer;
class WebTlsHandoff;
}  // namespace brivak::manager::net

namespace brivak::manager::app {

class ServiceWebHost {
 public:
  // `files` reads the pages beside the program; it must outlive this object.
  ServiceWebHost(ServiceRuntime& runtime, WebManagerPort& port, ConsolePort& consolePort,
                 const UserList& users, const platform::FileSystem& files,
                 const ManagerServiceOptions& options, const ManagerObservers& observers,
                 platform::FileSystem* settingsFiles, std::string settingsFolder);
  ~ServiceWebHost();
  ServiceWebHost(const ServiceWebHost&) = delete;
  ServiceWebHost& operator=(const ServiceWebHost&) = delete;

  // Starts the server when `enablewebserver` is set and none runs, stops it when it is cleared.
  void Apply(const TmanagerSettings& settings);
  // The bound port; 0 when not running.
  std::uint16_t Port() const;
  // The fingerprint of the web server's certificate ("AB:CD:..."); empty while it has none (not
  // started yet, or plain HTTP only).
  std::string TlsFingerprint() const;

  // A record changed, a log line was written: told to the console's open event streams. Any
  // thread.
  void PublishComputer(const TComputer& computer);
  void PublishLog(std::string_view line);
  void PublishInventory();
  void PublishWalkEnded();

  // The console's one-time sign-in links (the desktop program issues them). Any thread.
  OneTimeLinks& Links() { return links_; }

  void StopServers();
  void Release();

 private:
  ServiceRuntime& runtime_;
  WebManagerPort& port_;
  const UserList& users_;
  const ManagerServiceOptions& options_;
  const ManagerObservers& observers_;
  std::unique_ptr<WebTemplateSource> templates_;
  std::unique_ptr<WebTemplateSource> consoleFiles_;
  ConsoleSessions sessions_;
  BackoffSignInThrottle throttle_;
  OneTimeLinks links_;
  ConsoleInterface console_;

  mutable std::mutex mutex_;
  std::unique_ptr<WebInterface> interface_;
  platform::FileSystem* files_;
  const std::string settingsFolder_;
  bool tlsTried_ = false;                    // the key pair was read or made (once per run)
  std::shared_ptr<net::WebTlsHandoff> tls_;  // null: plain HTTP only
  std::string tlsFingerprint_;
  // One door per server started, with that server's host names; kept while its handlers may run.
  std::vector<std::unique_ptr<WebFrontDoor>> doors_;
  std::unique_ptr<net::WebServer> web_;
  std::vector<std::unique_ptr<net::WebServer>> retired_;  // stopped; their handlers may still run
};

}  // namespace brivak::manager::app
