// The manager's controller without a window, a thin facade over its parts: the settings
// (ServiceSettings), discovery and refresh with the inventory and the event listener
// (ServiceDiscovery), command dispatch (ServiceCommands), user lists and logs
// (ServiceUserListsAndLogs) and the web host (ServiceWebHost), all on one runtime
// (ServiceRuntime: the io thread, the observers' outbox, the log panel). The Qt window and the
// headless mode both drive it and both observe it through callbacks.
//
// Threads: the public members may be called from any thread (the UI thread in practice); network
// work happens on the io thread. Each part states and keeps its own thread contract; the inventory
// and the log panel are guarded by their parts' locks, so reading them (Computers, Inventory,
// LogLines) is safe anywhere. Every observer is called through the caller-supplied `post` function
// (the window: a queued call to its thread; headless: its own loop), in the order the events
// happened, and never after Stop has returned.
//
// Stop (also run by the destructor) cancels the discovery, the range walk, every lookup, command
// and fetch, stops the web server and the listener, and joins the io thread. It never waits for a
// locker: requests still open are closed. It must not be called from inside an observer of this
// service nor from the io thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/IniFile.h"
#include "common/StartResult.h"
#include "common/UserList.h"
#include "manager/app/service/ManagerServiceTypes.h"
#include "manager/core/commands/CommandOutcome.h"
#include "manager/core/commands/CommandUrls.h"
#include "manager/core/inventory/Computer.h"
#include "manager/core/inventory/Discovery.h"
#include "manager/core/inventory/EventDatagram.h"
#include "manager/core/commands/FetchResult.h"
#include "manager/core/settings/ManagerSettings.h"
#include "manager/core/inventory/RangeWalk.h"
#include "manager/core/commands/RemoteLogs.h"
#include "manager/core/commands/RemoteUserList.h"
#include "manager/core/inventory/WakeOnLan.h"
#include "manager/core/web/ConsoleInterface.h"
#include "manager/core/web/OneTimeLinks.h"
#include "manager/core/web/WebInterface.h"
#include "platform/Clock.h"
#include "platform/Processes.h"
#include "platform/RegistryStore.h"

namespace brivak::manager::app {

class ServiceRuntime;
class ServiceSettings;
class ServiceDiscovery;
class ServiceCommands;
class ServiceUserListsAndLogs;
class ServiceWebHost;

class ManagerService final : public WebManagerPort, public ConsolePort {
 public:
  ManagerService(ManagerServiceDeps deps, ManagerServiceOptions options, ManagerObservers observers);
  ~ManagerService() override;
  ManagerService(const ManagerService&) = delete;
  ManagerService& operator=(const ManagerService&) = delete;

  // Starts the io thread, opens the discovery socket and the event listener (a failure of the
  // listener is logged, not fatal), loads and applies the settings (refresh timer, web server),
  // logs "Brivak Manager v0.48 ready." and, when asked, starts a discovery. Fails when the
  // discovery socket cannot be opened. Called once.
  StartResult Start();
  // See the file comment. Idempotent.
  void Stop();
  bool Stopped() const { return stopped_; }

  // --- Settings ---
  TmanagerSettings Settings() const;
  int LastCol() const;
  // `ApplySettings`: takes the record, sets the refresh timer, starts or stops the web server (a
  // running server keeps its port). Does not write the store.
  void ApplySettings(const TmanagerSettings& settings);
  // "Save and Apply": SaveSettings (the port from `webserverportText` when it parses),
  // LoadSettings, ApplySettings, logs "Settings saved.". False (and logged) when the store cannot
  // be written.
  bool SaveAndApply(const TmanagerSettings& settings, std::string_view webserverportText);
  // Writes the current settings and sort key. False when the store fails.
  bool SaveSettings();
  // `SaveSettings` of the closing window: writes what its controls show (`shown`, the port from
  // `webserverportText` when it parses) with the sort key, applied or not. False when the store
  // fails.
  bool SaveSettings(const TmanagerSettings& shown, std::string_view webserverportText);
  // The automatic refresh alone (the check box's immediate effect).
  void SetAutoRefresh(bool on, std::optional<int> refreshtimeMs = std::nullopt);
  // The credentials the manager's own requests carry (at first those of the options).
  Credentials Login() const;
  // Takes `login` for every later request (the desktop program's first administrator). Any thread.
  void SetLogin(Credentials login);
  const std::string& LocalIP() const { return options_.theLocalIP; }

  // --- Discovery and the inventory ---
  // UDP discovery to the `broadcastip` setting. AlreadyRunning when one runs (nothing sent).
  DiscoveryStart StartDiscovery();
  // The range walk over `startip`..`endip` of the settings, or of the bounds given.
  RangeWalkStart StartRangeScan();
  RangeWalkStart StartRangeScan(const std::string& startip, const std::string& endip);
  // How far the range walk has got (counts, in flight, time left); its state when none runs.
  WalkProgress RangeScanProgress();
  // Ends the range walk at once (its queries are dropped). Nothing when none runs.
  void StopRangeScan();
  // Re-query of one address (the selected computer's RemoteIP).
  void Requery(const std::string& address);
  // Whether a discovery runs (closing the window cancels it).
  bool DiscoveryRunning() const;
  bool RangeScanRunning() const;
  // Status lookups running now ("Threads: " + count).
  std::size_t LookupsInFlight() const;

  // A copy of the inventory (ids are kept, so a ComputerSelection works on it).
  TComputerList Inventory() const;
  std::optional<TComputer> FindComputer(ComputerId id) const;
  // `lvColumnClick`: the new sort key for a click on `column` (from 1), the inventory sorted.
  int SortByColumn(int column);

  // --- Commands, user lists, logs ---
  // Sends `call` to every target at once (at most 20 connections, the `httptimeout` connect
  // time-out), goes on past every failure and reports each computer, then commandFinished.
  // Logs "Get " + the safe URL per computer and the computer's raw outcome ("lock PC1
  // (127.0.0.2): refused: cant lock, not authenticated") as lines of the debug view, then the
  // administrator's line ("Locked PC1 (127.0.0.2)", AdminLine). An empty "OK" that may be the
  // address filter's is checked with a "/query" of the same locker before it is reported. Once a
  // command has taken effect the locker is asked for its status (CommandFollowUp.h), so its row
  // shows the outcome before the next refresh.
  std::uint64_t SendCommand(const std::vector<CommandTarget>& targets, const CommandCall& call);
  // The same for records of the inventory (ids no longer there are skipped).
  std::uint64_t SendCommand(const std::vector<ComputerId>& ids, const CommandCall& call);
  // "getuserlist" of one locker.
  void GetUserList(const std::string& address, std::function<void(FetchResult<IniDocument>)> done);
  // Saves `list` as the manager's own list (userlist.dat). Refused when it has no Admin, so the
  // manager never loses its last way in; false with the reason when refused or not written.
  EditOutcome PutUserList(const IniDocument& list);
  // The month summary ("listlogs") and one day's log ("getlog").
  void GetLogList(const std::string& address, const CalendarDate& date,
                  std::function<void(FetchResult<std::vector<int>>)> done);
  void GetLog(const std::string& address, const CalendarDate& date,
              std::function<void(FetchResult<std::string>)> done);
  // "listlayouts": the filtered layout lines, or why there are none (also logged).
  void GetLayoutList(const std::string& address,
                     std::function<void(FetchResult<std::vector<std::string>>)> done);

  // `WakeUp1Click`: the status-line text ("Trying to wake-up remote host: " + MAC, or "There was
  // an error"), sent to the `wolip`:`wolport` settings.
  std::string WakeOnLan(const std::string& macText) override;
  // Starts xfreerdp or remmina on port 3389 of `address` (an argument list, never a shell). Logs
  // the command, or the message when no client is installed or the start failed.
  RemoteDesktopResult RemoteDesktop(const std::string& address, RemoteDesktopMode mode);

  // --- The log panel ---
  void ClearLog();
  void AppendToLastLogLine(std::string_view text);
  std::vector<std::string> LogLines() const;

  // --- Web server ---
  // The bound port; 0 when not running.
  // A locker's pin (no pins: never pinned), and every pinned or changed one.
  PinView Pin(const std::string& address) const;
  std::vector<PinView> Pins() override;
  // The administrator accepts the changed key that `address` showed last (the window's action,
  // the console's and the headless `acceptkey`): it becomes the pin and is logged. False when no
  // changed key waits there, or when `shown` (the fingerprint the administrator confirmed; empty:
  // whichever waits) is no longer the one waiting.
  bool AcceptChangedKey(const std::string& address, const std::string& shown = {}) override;

  // The manager's keys file for deployments (its public key, its pins as comments) written to
  // `file`, and a deployment folder (ending in "/") signed with the manager's key (`listed`: how
  // many files). Each returns "" when done, else why not, and says it in the log.
  std::string ExportKeys(const std::string& file);
  std::string SignDeployFolder(const std::string& folder, std::size_t* listed = nullptr);

  std::uint16_t WebServerPort() const;
  // The fingerprint of the web server's TLS certificate; empty before it first started or without
  // TLS.
  std::string WebTlsFingerprint() const;
  // The event listener's bound port; 0 when not listening.
  std::uint16_t EventPort() const;
  // The console's one-time sign-in links: the desktop program issues one per browser it opens
  // (ConsoleLinkUrl with WebServerPort) and sets the credentials they sign in with.
  OneTimeLinks& ConsoleLinks();

  // --- WebManagerPort (also used by the window) ---
  std::vector<TComputer> Computers() override;
  // Blocking: on a client of this call's own, waits for the reply (bounded by the time-outs and
  // by Stop). Safe on any thread except the io thread.
  WebCommandResult SendCommand(const std::string& remoteIP, const std::string& command,
                               const std::string& params) override;
  void StartQuery(const std::string& address) override;
  bool HideUpdate() override;
  void AddToLog(std::string_view text) override;
  void DebugLine(std::string_view text) override;

  // --- ConsolePort ---
  std::vector<WebCommandResult> SendCommands(const std::vector<std::string>& addresses,
                                             const CommandCall& call,
                                             const Credentials& credentials) override;
  std::vector<std::optional<HttpLookupResult>> FetchEach(const std::vector<std::string>& addresses,
                                                         const CommandCall& call,
                                                         const Credentials& credentials) override;
  std::optional<HttpLookupResult> Fetch(const std::string& address, const CommandCall& call,
                                        const Credentials& credentials) override;
  std::string Discover() override;
  UserListStore& MasterUserList() override;
  std::string StartWalk(const std::string& start, const std::string& end) override;
  WalkProgress Walk() override;
  void StopWalk() override;
  TmanagerSettings CurrentSettings() override;
  bool SaveAndApplySettings(const TmanagerSettings& settings, std::string_view portText) override;
  void AdoptLogin(const Credentials& login) override;

 private:
  // The caller's observers, with the console's event streams told of records, log lines and
  // inventory changes as well.
  ManagerObservers WithConsole(ManagerObservers observers);

  ManagerServiceDeps deps_;
  const ManagerServiceOptions options_;
  const ManagerObservers observers_;
  std::atomic<bool> stopped_{false};
  // The parts, in the order they are made; each is given what it uses of the others.
  std::unique_ptr<ServiceRuntime> runtime_;
  std::unique_ptr<ServiceSettings> settings_;
  std::unique_ptr<ServiceDiscovery> discovery_;
  std::unique_ptr<ServiceCommands> commands_;
  std::unique_ptr<ServiceUserListsAndLogs> lists_;
  std::unique_ptr<UserListStore> masterUsers_;  // the console's view of the manager's own list
  std::unique_ptr<ServiceWebHost> web_;
};

}  // namespace brivak::manager::app
