// The discovery-and-refresh part of the manager's controller: the inventory, the discovery socket
// (also the Wake-on-LAN sender), the status lookups, the discovery driver (UDP discovery, range
// walk, re-queries), the automatic refresh and the event listener on 8778.
//
// Threads: the inventory is guarded by its own lock, so Inventory, FindComputer, Computers,
// TargetsOf and SortBy may be called from any thread. Discovery, walk and re-query calls may come
// from any thread but the io thread (they run there through the runtime); the driver, the refresh
// timer and the status replies live on the io thread. WakeOnLan and EventPort read the socket and
// the listener under a lock that Release takes, so a Stop on another thread never destroys one
// while they use it. Open runs before the io thread starts; Shutdown, StopOnIo and Release are the
// steps of the controller's Stop, in that order (Release once the io thread has ended).
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "common/Mutex.h"
#include "common/StartResult.h"
#include "manager/app/service/ManagerServiceTypes.h"
#include "manager/app/service/ServiceRuntime.h"
#include "manager/app/service/ServiceSettings.h"
#include "manager/core/commands/CommandFollowUp.h"
#include "manager/core/inventory/Computer.h"
#include "manager/core/inventory/Discovery.h"
#include "manager/core/inventory/RangeWalk.h"
#include "manager/core/inventory/StatusLookups.h"

namespace brivak::manager::net {
class AsioDatagramPort;
class AsioHttpLookup;
class DiscoveryDriver;
class EventListener;
}  // namespace brivak::manager::net

namespace brivak::manager::app {

class ServiceDiscovery final : public StatusReplySink, public DiscoveryListener {
 public:
  ServiceDiscovery(ServiceRuntime& runtime, ServiceSettings& settings, const ManagerServiceOptions& options,
                   const ManagerObservers& observers);
  ~ServiceDiscovery() override;
  ServiceDiscovery(const ServiceDiscovery&) = delete;
  ServiceDiscovery& operator=(const ServiceDiscovery&) = delete;

  // Opens the discovery socket (its failure is the controller's), makes the lookups and the
  // driver, and starts the event listener (its failure is logged).
  StartResult Open();
  // The settings changed: the lookups' time-outs and the refresh timer follow (posted to io).
  void SettingsApplied();
  // The runtime's login changed: the status queries carry it from now on (posted to io).
  void LoginChanged();

  DiscoveryStart StartDiscovery();
  RangeWalkStart StartRangeScan(const std::string& startip, const std::string& endip);
  WalkProgress RangeScanProgress();
  void StopRangeScan();
  void Requery(const std::string& address);
  // `command` ended with `outcome` on the locker at `address`: its row is brought up to date at
  // once (see CommandFollowUp.h). Any thread (the work is posted to the io thread).
  void FollowUp(const std::string& address, const std::string& command, Outcome outcome);
  // `address` replied to a command: its records are no longer shown not answering (observers
  // hear of each record changed). Any thread.
  void Answered(const std::string& address);
  bool DiscoveryRunning() const { return discovering_; }
  bool RangeScanRunning() const { return walking_; }
  std::size_t LookupsInFlight() const { return inFlight_; }

  TComputerList Inventory() const;
  std::optional<TComputer> FindComputer(ComputerId id) const;
  std::vector<TComputer> Computers() const;
  // "NAME (ADDRESS)" of the record at `address` (the address alone when none is there).
  std::string TargetText(const std::string& address) const;
  // The name and address of each record still there.
  std::vector<CommandTarget> TargetsOf(const std::vector<ComputerId>& ids) const;
  // Sorts by `key` (see DoSort); observers hear of it when the order changed.
  void SortBy(int key);

  std::string WakeOnLan(const std::string& macText, const TmanagerSettings& settings);
  std::uint16_t EventPort() const;

  // Stop, step 1 (any thread): nothing more is delivered or received.
  void Shutdown();
  // Stop, step 2 (io thread): the driver and the refresh timer stop.
  void StopOnIo();
  // Stop, step 3 (no io thread any more): everything goes.
  void Release();

 private:
  // StatusReplySink, DiscoveryListener (io thread)
  void StatusReply(const std::string& address, const std::string& reply) override;
  void StatusFailed(const std::string& address) override;
  void RemoveUnanswered(const std::vector<std::string>& answered) override;
  void DiscoveryFinished(bool complete) override;

  void InventoryChanged();
  void UpdateInFlight();
  void ArmRefresh();  // io thread
  DiscoveryStart StartDiscoveryOnIo();

  ServiceRuntime& runtime_;
  ServiceSettings& settings_;
  const ManagerServiceOptions& options_;
  const ManagerObservers& observers_;

  mutable Mutex inventoryMutex_;
  TComputerList inventory_ BRIVAK_GUARDED_BY(inventoryMutex_);

  std::unique_ptr<net::AsioHttpLookup> statusHttp_;
  // Guards the pointers udp_ and events_ (set by Open, taken away by Release) for the calls of
  // other threads (WakeOnLan, EventPort). Open and Shutdown read them under it and then use the
  // objects without it: only Release, after them, takes the objects away.
  mutable Mutex endpointsMutex_;
  std::unique_ptr<net::AsioDatagramPort> udp_ BRIVAK_GUARDED_BY(endpointsMutex_);
  std::unique_ptr<net::EventListener> events_ BRIVAK_GUARDED_BY(endpointsMutex_);
  std::unique_ptr<net::DiscoveryDriver> driver_;  // io thread
  boost::asio::steady_timer refreshTimer_;        // io thread
  FollowUps followUps_;                           // io thread
  // The timers of the follow-up queries waiting to be sent, by address (io thread).
  std::map<std::string, std::unique_ptr<boost::asio::steady_timer>> followUpTimers_;

  std::atomic<bool> discovering_{false};
  std::atomic<bool> walking_{false};
  std::atomic<std::size_t> inFlight_{0};
};

}  // namespace brivak::manager::app
