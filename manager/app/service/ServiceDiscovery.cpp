/*
 * Keeps the manager's inventory of lockers current from UDP discovery answers, range walks, status
 * lookups and command follow-ups, and passes each change on to observers through the runtime. Open
 * builds the datagram port, the HTTP status lookup and the DiscoveryDriver, which calls back into
 * this object as its reply sink and discovery listener on the io thread. Those callbacks change
 * the inventory under inventoryMutex_, then write log lines and queue observer calls once the lock
 * is released. Calls from other threads reach the driver only through RunOnIo or PostToIo.
 */
#include "manager/app/service/ServiceDiscovery.h"

#include <algorithm>
#include <unordered_set>

#include "manager/core/inventory/ComputerState.h"
#include "manager/core/inventory/SortComputers.h"
#include "manager/core/inventory/WakeOnLan.h"
#include "manager/net/AsioDatagramPort.h"
#include "manager/net/AsioHttpLookup.h"
#include "manager/net/DiscoveryDriver.h"
#include "manager/net/EventListener.h"

namespace brivak::manager::app {

namespace {
// The error text of a range walk refused because the runtime is stopping.
constexpr std::string_view kClosingText = "The manager is closing.";
// A status record is a few kilobytes: a locker that sends more fails, so memory per locker stays
// bounded however many lockers answer.
constexpr std::size_t kMaxStatusReplyBytes = 64 * 1024;
}  // namespace

ServiceDiscovery::ServiceDiscovery(ServiceRuntime& runtime, ServiceSettings& settings,
                                   const ManagerServiceOptions& options, const ManagerObservers& observers)
    : runtime_(runtime),
      settings_(settings),
      options_(options),
      observers_(observers),
      refreshTimer_(runtime.Io()) {}

ServiceDiscovery::~ServiceDiscovery() = default;

StartResult ServiceDiscovery::Open() {
  // Copied out under the lock so udp->Open below runs without holding endpointsMutex_.
  net::AsioDatagramPort* udp = nullptr;
  {
    MutexLock lock(endpointsMutex_);
    udp_ = std::make_unique<net::AsioDatagramPort>(
        runtime_.Io(),
        [this](const std::string& sender, std::uint16_t, std::string_view bytes) {
          // Drops any datagram that reaches the handler while driver_ is unset, whether before it
          // is made further down or after Release.
          if (driver_) driver_->OnDatagram(sender, bytes);
        },
        net::DatagramPortOptions{options_.bindAddress, 0, true});
    udp = udp_.get();
  }
  // On failure Open returns before the lookups and driver exist, so driver_ stays null and every
  // later check on it short-circuits.
  if (StartResult opened = udp->Open(); !opened)
    return StartResult::Failed("Discovery socket: " + opened.error);

  net::HttpLookupOptions statusOptions;
  statusOptions.defaultReadTimeout = options_.readTimeout;
  statusOptions.maxReplyBytes = kMaxStatusReplyBytes;
  statusOptions.tls = options_.lockerTls;
  statusHttp_ = std::make_unique<net::AsioHttpLookup>(
      runtime_.Io(),
      [this](std::uint64_t id, const HttpLookupResult& result) {
        // Results that arrive while stopping are ignored; the in-flight count is refreshed after
        // the driver has taken the finished lookup.
        if (!driver_ || runtime_.Stopping()) return;
        driver_->OnLookupDone(id, result);
        UpdateInFlight();
      },
      statusOptions);

  net::DiscoveryDriverOptions driverOptions;
  // Clears walking_ so RangeScanRunning reads false on other threads, then tells the range-scan
  // observer through the outbox.
  driverOptions.walkFinished = [this] {
    walking_ = false;
    if (observers_.rangeScanFinished) runtime_.Notify([obs = observers_.rangeScanFinished] { obs(); });
  };
  // *this is passed twice because the class implements both StatusReplySink and DiscoveryListener.
  driver_ = std::make_unique<net::DiscoveryDriver>(runtime_.Io(), *statusHttp_, *udp, runtime_.Clock(), *this,
                                                   *this, runtime_, driverOptions);
  // Seeds the lookups with the current login, port and time-outs; LoginChanged, SettingsApplied
  // and each discovery or walk start replace them later.
  driver_->Lookups().SetCredentials(runtime_.Login());
  driver_->Lookups().SetPort(options_.statusPort);
  driver_->Lookups().SetTimeouts(settings_.StatusTimeouts(options_.readTimeout));

  if (options_.listenForEvents) {
    auto events = std::make_unique<net::EventListener>(
        runtime_.Io(), options_.eventPort,
        [this](std::string_view bytes, const std::string& sender, std::uint16_t port) {
          const std::string line = EventDatagramLine(bytes, sender, port);
          runtime_.AddLine(line);
          if (observers_.eventReceived)
            runtime_.Notify([obs = observers_.eventReceived, line] { obs(line); });
        },
        options_.bindAddress);
    MutexLock lock(endpointsMutex_);
    events_ = std::move(events);
    // The listener is stored before Start so EventPort can see it; a start failure is only logged
    // and Open still succeeds.
    if (StartResult started = events_->Start(); !started)
      runtime_.AddLine("Event listener on port " + std::to_string(options_.eventPort) +
                       " failed: " + started.error);
  }
  return StartResult::Ok();
}

void ServiceDiscovery::SettingsApplied() {
  // Runs on the io thread because the lookups and the refresh timer belong to it; ArmRefresh
  // re-arms with the new interval, or leaves the refresh off when autorefresh is now false.
  runtime_.PostToIo([this] {
    if (driver_) driver_->Lookups().SetTimeouts(settings_.StatusTimeouts(options_.readTimeout));
    ArmRefresh();
  });
}

void ServiceDiscovery::LoginChanged() {
  runtime_.PostToIo([this] {
    if (driver_) driver_->Lookups().SetCredentials(runtime_.Login());
  });
}

// --- StatusReplySink, DiscoveryListener (io thread) ---

void ServiceDiscovery::StatusReply(const std::string& address, const std::string& reply) {
  ApplyResult applied;
  std::optional<TComputer> record;
  {
    MutexLock lock(inventoryMutex_);
    // The reply is merged into the inventory, and the row is copied while the lock is held, so the
    // observer gets a snapshot that later replies cannot change.
    applied = inventory_.ResponseToLV(reply, address);
    if (applied.outcome != ReplyOutcome::Rejected && observers_.computerUpdated)
      record = *inventory_.Row(applied.index);
  }
  if (applied.outcome == ReplyOutcome::Rejected) {
    runtime_.AddLine("IP address " + address + " sent a reply that cannot be used: " + applied.error);
    followUps_.OnFailed(address);  // it answered, but says nothing the row could show
    return;
  }
  // FollowUps returns a delay only when the reply's status tag calls for another query; one timer
  // per address is reused, and expires_after cancels its pending wait, so a newer reply replaces
  // an earlier scheduled query.
  if (const auto delay = followUps_.OnReply(address, TagValue(reply, "status"))) {
    auto& timer = followUpTimers_[address];
    if (!timer) timer = std::make_unique<boost::asio::steady_timer>(runtime_.Io());
    timer->expires_after(*delay);
    timer->async_wait([this, address](const boost::system::error_code& ec) {
      // ec is set when the wait was cancelled, either by a new expires_after for the same address
      // or by StopOnIo.
      if (ec || !driver_ || runtime_.Stopping()) return;
      driver_->Query(address);
      UpdateInFlight();
    });
  }
  // With a per-row observer only the changed row is reported; without one, observers hear that the
  // whole inventory changed.
  if (record) {
    runtime_.Notify([obs = observers_.computerUpdated, r = std::move(*record)] { obs(r); });
    return;
  }
  InventoryChanged();
}

void ServiceDiscovery::StatusFailed(const std::string& address) {
  followUps_.OnFailed(address);
  std::vector<std::string> lines;
  {
    MutexLock lock(inventoryMutex_);
    // One address can match several records, so each one gets a line; the lines are logged after
    // the lock is released, so inventoryMutex_ is never held while the log locks are taken.
    for (const ComputerId id : inventory_.MarkNotAnswering(address))
      lines.push_back(NotAnsweringLine(*inventory_.Find(id)));
  }
  for (const std::string& line : lines) runtime_.AddLine(line);
  if (!lines.empty()) InventoryChanged();
}

void ServiceDiscovery::RemoveUnanswered(const std::vector<std::string>& answered) {
  TComputerList::SilentResult silent;
  std::vector<std::string> lines;
  {
    MutexLock lock(inventoryMutex_);
    // The silent records as they were, for the lines of those that go.
    const std::unordered_set<std::string> answering(answered.begin(), answered.end());
    // Copies are needed because MarkSilent may delete records, after which Find can no longer give
    // the text for their removal lines.
    std::map<ComputerId, TComputer> before;
    for (const TComputer& c : inventory_.Items()) {
      if (answering.count(c.RemoteIP) == 0) before[c.id] = c;
    }
    silent = inventory_.MarkSilent(answered, kNotAnsweringRefreshes);
    for (const ComputerId id : silent.marked) {
      const TComputer* c = inventory_.Find(id);
      // Only the first missed refresh logs a line, so a locker that stays silent for several
      // refreshes is reported once until it is removed.
      if (c->MissedRefreshes == 1) lines.push_back(NotAnsweringLine(*c));
    }
    for (const ComputerId id : silent.removed) lines.push_back(RemovedSilentLine(before[id]));
  }
  for (const std::string& line : lines) runtime_.AddLine(line);
  if (!silent.marked.empty() || !silent.removed.empty()) InventoryChanged();
}

void ServiceDiscovery::DiscoveryFinished(bool complete) {
  // Atomic, so DiscoveryRunning may read it from any thread.
  discovering_ = false;
  if (observers_.discoveryFinished)
    runtime_.Notify([obs = observers_.discoveryFinished, complete] { obs(complete); });
}

void ServiceDiscovery::InventoryChanged() {
  if (observers_.inventoryChanged) runtime_.Notify([obs = observers_.inventoryChanged] { obs(); });
}

void ServiceDiscovery::UpdateInFlight() {
  // Cached in an atomic so LookupsInFlight can be read on any thread without touching the driver.
  if (driver_) inFlight_ = driver_->Lookups().InFlight();
}

// --- Discovery, walk, refresh ---

void ServiceDiscovery::ArmRefresh() {
  // Cancelling first makes any earlier pending wait end with an error, so only one refresh chain
  // is ever armed.
  refreshTimer_.cancel();
  const TmanagerSettings s = settings_.Current();
  if (!s.autorefresh || runtime_.Stopping()) return;
  // refreshtime is in milliseconds with a floor of 10; a setting of 0 gives a 10 ms period.
  refreshTimer_.expires_after(std::chrono::milliseconds(std::max(10, s.refreshtime)));
  refreshTimer_.async_wait([this](const boost::system::error_code& ec) {
    if (ec || runtime_.Stopping()) return;
    StartDiscoveryOnIo();
    // Re-armed after each discovery start, so the period counts from when the timer fired, not
    // from when discovery ends.
    ArmRefresh();
  });
}

DiscoveryStart ServiceDiscovery::StartDiscoveryOnIo() {
  if (!driver_ || runtime_.Stopping()) return DiscoveryStart::SendFailed;
  const TmanagerSettings s = settings_.Current();
  driver_->Lookups().SetTimeouts(settings_.StatusTimeouts(options_.readTimeout));
  DiscoverySettings ds;
  ds.broadcastAddress = s.broadcastip;
  ds.ownAddress = options_.theLocalIP;
  // The listen window has a floor of 1 ms; a udptimeout of 0 gives 1 ms.
  ds.listenWindow = std::chrono::milliseconds(std::max(1, s.udptimeout));
  ds.maxDuration = options_.discoveryMaxDuration;
  const auto result = driver_->StartDiscovery(ds);
  // Read back from the driver, since the start may have failed or finished at once.
  discovering_ = driver_->CurrentDiscovery().Running();
  UpdateInFlight();
  return result;
}

DiscoveryStart ServiceDiscovery::StartDiscovery() {
  if (runtime_.Stopping()) return DiscoveryStart::SendFailed;
  // Blocks until the io thread answers, and returns SendFailed when the io thread has not started
  // or is gone.
  return runtime_.RunOnIo<DiscoveryStart>([this] { return StartDiscoveryOnIo(); },
                                          DiscoveryStart::SendFailed);
}

RangeWalkStart ServiceDiscovery::StartRangeScan(const std::string& startip, const std::string& endip) {
  // The same refused value serves the early check, the check on the io thread and RunOnIo's
  // fallback, so a closing manager always gives the same message.
  RangeWalkStart refused;
  refused.error = std::string(kClosingText);
  if (runtime_.Stopping()) return refused;
  return runtime_.RunOnIo<RangeWalkStart>(
      [this, startip, endip, refused] {
        if (!driver_ || runtime_.Stopping()) return refused;
        driver_->Lookups().SetTimeouts(settings_.StatusTimeouts(options_.readTimeout));
        RangeWalkSettings ws;
        ws.startAddress = startip;
        ws.endAddress = endip;
        auto result = driver_->StartWalk(ws);
        walking_ = driver_->Walk().Running();  // a walk may also end inside StartWalk
        UpdateInFlight();
        return result;
      },
      refused);
}

WalkProgress ServiceDiscovery::RangeScanProgress() {
  if (runtime_.Stopping()) return {};
  return runtime_.RunOnIo<WalkProgress>(
      [this] { return driver_ ? driver_->Walk().Progress() : WalkProgress{}; }, {});
}

void ServiceDiscovery::StopRangeScan() {
  if (runtime_.Stopping()) return;
  // RunOnIo makes the caller wait until the walk has stopped; its bool result is not used.
  runtime_.RunOnIo<bool>(
      [this] {
        if (driver_) driver_->StopWalk();
        // Cleared here as well, so RangeScanRunning is false as soon as StopRangeScan returns.
        walking_ = false;
        UpdateInFlight();
        return true;
      },
      false);
}

void ServiceDiscovery::Requery(const std::string& address) {
  if (runtime_.Stopping()) return;
  runtime_.PostToIo([this, address] {
    if (!driver_ || runtime_.Stopping()) return;
    driver_->Query(address);
    UpdateInFlight();
  });
}

void ServiceDiscovery::FollowUp(const std::string& address, const std::string& command, Outcome outcome) {
  // The plan is worked out on the caller's thread; followUps_ itself is touched only on the io
  // thread.
  const FollowUpPlan plan = FollowUpAfter(command, outcome);
  if (!plan.query || runtime_.Stopping()) return;
  runtime_.PostToIo([this, address, expected = plan.expected] {
    if (!driver_ || runtime_.Stopping()) return;
    // The expectation is registered before the query is sent, so the reply reaching StatusReply
    // finds it.
    followUps_.Start(address, expected);
    driver_->Query(address);
    UpdateInFlight();
  });
}

void ServiceDiscovery::Answered(const std::string& address) {
  std::vector<TComputer> changed;
  {
    MutexLock lock(inventoryMutex_);
    // The rows are copied under the lock and reported after it is released, one observer call per
    // changed row.
    for (const ComputerId id : inventory_.MarkAnswering(address)) changed.push_back(*inventory_.Find(id));
  }
  if (changed.empty()) return;
  if (!observers_.computerUpdated) {
    InventoryChanged();
    return;
  }
  for (TComputer& record : changed)
    runtime_.Notify([obs = observers_.computerUpdated, r = std::move(record)] { obs(r); });
}

// --- The inventory ---

TComputerList ServiceDiscovery::Inventory() const {
  MutexLock lock(inventoryMutex_);
  // Returns a copy, so the caller keeps a consistent snapshot after the lock is released.
  return inventory_;
}

std::optional<TComputer> ServiceDiscovery::FindComputer(ComputerId id) const {
  MutexLock lock(inventoryMutex_);
  const TComputer* found = inventory_.Find(id);
  if (found == nullptr) return std::nullopt;
  return *found;
}

std::vector<TComputer> ServiceDiscovery::Computers() const {
  MutexLock lock(inventoryMutex_);
  return inventory_.Items();
}

std::string ServiceDiscovery::TargetText(const std::string& address) const {
  MutexLock lock(inventoryMutex_);
  for (const TComputer& c : inventory_.Items()) {
    // Records at this address with an empty name are skipped; the bare address is returned when
    // none has a name.
    if (c.RemoteIP == address && !c.ComputerName.empty()) return c.ComputerName + " (" + address + ")";
  }
  return address;
}

std::vector<CommandTarget> ServiceDiscovery::TargetsOf(const std::vector<ComputerId>& ids) const {
  std::vector<CommandTarget> targets;
  MutexLock lock(inventoryMutex_);
  for (ComputerId id : ids) {
    // Ids no longer in the inventory are skipped, so the result can be shorter than ids.
    if (const TComputer* c = inventory_.Find(id)) targets.push_back({c->ComputerName, c->RemoteIP});
  }
  return targets;
}

void ServiceDiscovery::SortBy(int key) {
  bool sorted = false;
  {
    MutexLock lock(inventoryMutex_);
    // DoSort reports whether the order changed; observers are told only then.
    sorted = DoSort(inventory_, key);
  }
  if (sorted) InventoryChanged();
}

// --- Endpoints ---

std::string ServiceDiscovery::WakeOnLan(const std::string& macText, const TmanagerSettings& settings) {
  MutexLock lock(endpointsMutex_);
  // The lock is held for the whole send, so Release cannot destroy udp_ while a packet is being
  // built or sent.
  if (runtime_.Stopping() || !udp_) return "There was an error";
  return WakeUp(*udp_, macText, WakeOnLanTarget{settings.wolip, settings.wolport});
}

std::uint16_t ServiceDiscovery::EventPort() const {
  MutexLock lock(endpointsMutex_);
  // Zero when events are not being listened for, or after Release.
  return events_ ? events_->LocalPort() : 0;
}

// --- Stop ---

void ServiceDiscovery::Shutdown() {
  // The HTTP client is shut down first, so no more lookup results reach the driver.
  if (statusHttp_) statusHttp_->Shutdown();
  // Only Release changes these pointers, after this.
  net::EventListener* events = nullptr;
  net::AsioDatagramPort* udp = nullptr;
  {
    MutexLock lock(endpointsMutex_);
    events = events_.get();
    udp = udp_.get();
  }
  // These pointers are used without the lock; this holds because only Release, which comes after,
  // resets them.
  if (events) events->Stop();
  if (udp) udp->Close();
}

void ServiceDiscovery::StopOnIo() {
  // The cancelled timers' handlers see an error code and return without querying.
  if (driver_) driver_->Stop();
  refreshTimer_.cancel();
  for (auto& [address, timer] : followUpTimers_) timer->cancel();
  followUps_.Clear();
}

void ServiceDiscovery::Release() {
  // No thread runs the io_context now: the driver may go (the HTTP client delivers nothing more).
  driver_.reset();
  // The driver was built with a reference to *statusHttp_, so it is destroyed first.
  statusHttp_.reset();
  followUpTimers_.clear();
  {
    // WakeOnLan and EventPort may be called on other threads meanwhile: they see the endpoints or
    // nothing, never one being destroyed.
    std::unique_ptr<net::EventListener> events;
    std::unique_ptr<net::AsioDatagramPort> udp;
    {
      MutexLock lock(endpointsMutex_);
      // Moved out under the lock and destroyed at the end of the outer block, once the lock is
      // released; a WakeOnLan or EventPort that comes later finds null pointers.
      events = std::move(events_);
      udp = std::move(udp_);
    }
  }
  // Reset so the status getters read idle once everything is gone.
  discovering_ = false;
  walking_ = false;
  inFlight_ = 0;
}

}  // namespace brivak::manager::app
