/*
 * Runs the manager's networking on one private io thread and hands results to the observers'
 * thread through one ordered outbox. Callers on other threads either post work to the io_context
 * or block in RunOnIo until the io thread has answered. The discovery driver, the shared HTTP
 * clients, the UDP port and the event listener are all built on that io_context. Inventory, log
 * panel, settings, pending requests, web servers and endpoint pointers each sit behind their own
 * mutex, and observers are reached only through Notify and Drain. Start must run before discovery,
 * commands or web serving do anything; Stop, which the destructor also calls, takes the parts down
 * in a fixed order before joining the thread.
 */
#include "manager/app/ManagerService.h"

#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "common/LogSink.h"
#include "manager/core/LogPanel.h"
#include "manager/core/SortComputers.h"
#include "manager/core/WebTemplates.h"
#include "manager/net/AsioDatagramPort.h"
#include "manager/net/AsioHttpLookup.h"
#include "manager/net/DiscoveryDriver.h"
#include "manager/net/EventListener.h"
#include "manager/net/WebServer.h"

namespace brivak::manager::app {

namespace asio = boost::asio;

namespace {

// Logged once at the end of Start, after the io thread is running.
constexpr std::string_view kReadyText = "Brivak Manager v0.48 ready.";
// The error text for requests refused because Stop has begun or the io thread is gone.
constexpr std::string_view kClosingText = "The manager is closing.";
// 64 * 1024 = 65536 bytes. This cap goes only to the status lookup client; the command client gets
// no cap here.
constexpr std::size_t kMaxStatusReplyBytes = 64 * 1024;
// The longest the observers' thread runs queued observer calls before it does other work.
constexpr std::int64_t kDrainBudgetMs = 10;

// True when `program` is an executable file in one of PATH's folders.
bool FoundInPath(std::string_view program) {
  // PATH is split on ':' and empty entries are skipped. With PATH "/usr/bin::/bin" and program
  // "tool", the checks are /usr/bin/tool, then /bin/tool. An empty program or an unset PATH gives
  // false. This is the default isInstalled check when the deps give none.
  const char* path = std::getenv("PATH");
  if (program.empty() || path == nullptr) return false;
  std::stringstream folders{std::string(path)};
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + std::string(program);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// The web templates beside the program when they exist there, else the shipped texts.
class ProgramDirTemplates : public WebTemplateSource {
 public:
  // dir_ is joined to the file name with no separator added, so a non-empty dir must already end
  // in one. An empty dir skips the disk and uses only the shipped text.
  explicit ProgramDirTemplates(std::string dir) : dir_(std::move(dir)) {}
  std::optional<std::string> Read(std::string_view fileName) override {
    if (!dir_.empty()) {
      std::ifstream in(dir_ + std::string(fileName), std::ios::binary);
      if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
      }
    }
    std::string text = DefaultTemplateText(fileName);
    // An empty shipped text counts as no template at all.
    if (text.empty()) return std::nullopt;
    return text;
  }

 private:
  const std::string dir_;
};

// "PC1 (127.0.0.2)", or the address alone.
std::string TargetText(const CommandTarget& target) {
  return target.computerName.empty() ? target.address : target.computerName + " (" + target.address + ")";
}


}  // namespace

struct ManagerService::Impl : StatusReplySink, DiscoveryListener, LogSink {
  // owner is declared first and io before refreshTimer, so the timer binds to an io_context that
  // is already built.
  explicit Impl(ManagerService& o) : owner(o), refreshTimer(io), templates(o.options_.programDir) {}

  // --- Posting to the observer's thread ---
  // The observers' calls wait in one outbox, in order; a single post of Drain stands for all of
  // them, so a burst of thousands of replies and log lines wakes the observer's thread once, not
  // once per event.
  template <typename F>
  void Notify(F f) {
    // Without a post function there is no observer thread. Every observer call is then dropped
    // here, including the done callbacks of GetUserList, GetLog and the other fetches.
    if (!owner.deps_.post) return;
    {
      std::lock_guard lock(outboxMutex);
      outbox.emplace_back(std::move(f));
      // A Drain that is already posted will take this call too, so only the first call of a burst
      // posts.
      if (drainPosted) return;
      drainPosted = true;
    }
    // Posted outside outboxMutex, so the post function never runs under this lock.
    PostDrain();
  }
  void PostDrain() {
    // The lambda keeps its own copy of the shared alive flag. Once Stop clears the flag, a Drain
    // that runs later reads only the flag and never touches this Impl.
    owner.deps_.post([this, flag = alive] {
      if (flag->load()) Drain();
    });
  }
  // Observer's thread: runs what the outbox holds, for at most kDrainBudgetMs, then lets the
  // thread do other work (paint, timers) before the rest.
  void Drain() {
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(outboxMutex);
      // The swap takes the whole outbox in one short lock, so Notify on other threads is not
      // blocked while observer calls run.
      batch.swap(outbox);
    }
    const std::int64_t until = owner.deps_.clock.MonotonicMs() + kDrainBudgetMs;
    std::size_t ran = 0;
    while (!batch.empty()) {
      // Stop may clear alive between calls. The rest of the batch is then dropped and drainPosted
      // stays true, so nothing is posted again.
      if (!alive->load()) return;
      std::function<void()> call = std::move(batch.front());
      batch.pop_front();
      call();
      // The clock is read only after every 64th call. With 200 queued calls and the budget already
      // spent, the checks come after calls 64, 128 and 192, and the loop stops at the first check
      // that finds the deadline passed.
      if (++ran % 64 == 0 && !batch.empty() && owner.deps_.clock.MonotonicMs() >= until) break;
    }
    {
      std::lock_guard lock(outboxMutex);
      if (!batch.empty()) {
        // What was left runs before what came meanwhile.
        for (auto& later : outbox) batch.push_back(std::move(later));
        outbox.swap(batch);
      }
      // drainPosted is cleared only when nothing waits. Otherwise it stays true and this Drain
      // posts the next one, so at most one Drain is ever outstanding.
      if (outbox.empty()) {
        drainPosted = false;
        return;
      }
    }
    PostDrain();
  }

  // Runs `work` on the io thread and waits for it; `fallback` when the io thread is gone.
  template <typename T, typename F>
  T RunOnIo(F task, T fallback) {
    // A call from the io thread itself runs at once, because posting and then waiting there would
    // wait on the very thread that must run the task.
    if (std::this_thread::get_id() == ioThreadId) return task();
    struct Waiter {
      std::optional<T> result;
    };
    // The waiter is shared with the posted task, so a task that finishes after this call has
    // returned the fallback still writes into live memory.
    auto waiter = std::make_shared<Waiter>();
    {
      std::lock_guard lock(ioMutex);
      // Checked under ioMutex, the same lock Stop takes to set ioGone. A request is therefore
      // either refused here or its wait is woken by Stop.
      if (ioGone) return fallback;
    }
    asio::post(io, [this, waiter, task = std::move(task)]() mutable {
      T value = task();
      std::lock_guard lock(ioMutex);
      waiter->result = std::move(value);
      ioCv.notify_all();
    });
    std::unique_lock lock(ioMutex);
    // The wait ends when the task stores its result, or when Stop sets ioGone after joining the io
    // thread. A task that was posted but never ran yields the fallback.
    ioCv.wait(lock, [&] { return waiter->result.has_value() || ioGone; });
    return waiter->result ? std::move(*waiter->result) : fallback;
  }

  // --- LogSink for the core state machines (io thread) ---
  void WriteLog(std::string_view text) override { AddLine(text); }
  // Mem lines land like WriteLog lines. LastMem extends the last line, and Debug output from the
  // state machines is dropped.
  void Mem(std::string_view text) override { AddLine(text); }
  void LastMem(std::string_view text) override { Append(text); }
  void Debug(std::string_view) override {}

  void AddLine(std::string_view text) { Write(LogChange::Kind::Line, text, [&](LogPanel& p) { p.AddToLog(text); }); }
  void AddDebug(std::string_view text) {
    // Observers see the debug text with a leading ':', while the panel gets it unchanged through
    // DebugLine.
    Write(LogChange::Kind::Line, ":" + std::string(text), [&](LogPanel& p) { p.DebugLine(text); });
  }
  void Append(std::string_view text) {
    Write(LogChange::Kind::Append, text, [&](LogPanel& p) { p.AppendToLastLogLine(text); });
  }
  // Runs `change` on the panel under logMutex. When the panel's overflow count moves, the panel
  // has dropped old lines, so observers get a single Cleared change instead of the line or append.
  template <typename Change>
  void Write(LogChange::Kind kind, std::string_view text, Change change) {
    LogChange what{kind, std::string(text)};
    {
      std::lock_guard lock(logMutex);
      const int before = panel.Overflows();
      change(panel);
      if (panel.Overflows() != before) what = LogChange{LogChange::Kind::Cleared, {}};
      // Posted under the lock, so observers see the changes in the panel's order.
      if (observers.logChanged) Notify([obs = observers.logChanged, what] { obs(what); });
    }
  }

  // --- StatusReplySink, DiscoveryListener (io thread) ---
  void StatusReply(const std::string& address, const std::string& reply) override {
    ApplyResult applied;
    std::optional<TComputer> record;
    {
      std::lock_guard lock(inventoryMutex);
      applied = inventory.ResponseToLV(reply, address);
      // The row is copied under inventoryMutex only when an observer wants it. The observer call
      // is queued after the lock is released.
      if (applied.outcome != ReplyOutcome::Rejected && observers.computerUpdated) record = *inventory.Row(applied.index);
    }
    if (applied.outcome == ReplyOutcome::Rejected) {
      AddLine("IP address " + address + " sent a reply that cannot be used: " + applied.error);
      return;
    }
    if (record) {
      Notify([obs = observers.computerUpdated, r = std::move(*record)] { obs(r); });
      return;
    }
    // With no computerUpdated observer, an accepted reply is reported as a whole-inventory change
    // instead.
    InventoryChanged();
  }
  void RemoveUnanswered(const std::vector<std::string>& answered) override {
    std::vector<ComputerId> removed;
    {
      std::lock_guard lock(inventoryMutex);
      // RemoveSilent returns the ids it dropped; observers hear of it only when at least one was
      // removed.
      removed = inventory.RemoveSilent(answered);
    }
    if (!removed.empty()) InventoryChanged();
  }
  void DiscoveryFinished(bool complete) override {
    // Cleared before the observer call is queued, so the observer already sees it false.
    owner.discovering_ = false;
    if (observers.discoveryFinished) Notify([obs = observers.discoveryFinished, complete] { obs(complete); });
  }
  void InventoryChanged() {
    if (observers.inventoryChanged) Notify([obs = observers.inventoryChanged] { obs(); });
  }
  void UpdateInFlight() {
    // Copies the driver's in-flight lookup count. It is called after each step that may start or
    // end lookups.
    if (driver) owner.inFlight_ = driver->Lookups().InFlight();
  }

  // --- Settings ---
  TmanagerSettings CurrentSettings() const {
    std::lock_guard lock(settingsMutex);
    return stored.settings;
  }
  // A locker answers "/query" in milliseconds once connected: a status query waits for its reply
  // no longer than for its connection (`scantimeout`), so lockers that accept and never answer
  // hold the 20 slots for seconds, not for the whole read time-out of commands.
  LookupTimeouts StatusTimeouts(const TmanagerSettings& s) const {
    // For example, scantimeout 500 with a 10000 ms readTimeout gives 500 ms for both. A
    // scantimeout of 0 or less is raised to 1 ms.
    const std::chrono::milliseconds connect(std::max(1, s.scantimeout));
    return {connect, std::min(connect, owner.options_.readTimeout)};
  }

  // Io thread: the refresh timer follows the settings.
  void ArmRefresh() {
    // Cancelling first leaves at most one wait pending. The cancelled wait's handler gets an error
    // code and returns without rearming.
    refreshTimer.cancel();
    const TmanagerSettings s = CurrentSettings();
    if (!s.autorefresh || owner.stopped_) return;
    // refreshtime is raised to at least 10 ms, so a zero or negative setting cannot spin the io
    // thread.
    refreshTimer.expires_after(std::chrono::milliseconds(std::max(10, s.refreshtime)));
    refreshTimer.async_wait([this](const boost::system::error_code& ec) {
      if (ec || owner.stopped_) return;
      StartDiscoveryOnIo();
      // Rearming reads the settings again, so a changed refreshtime applies from the next wait.
      ArmRefresh();
    });
  }

  Discovery::StartResult StartDiscoveryOnIo() {
    // SendFailed covers both a missing driver and a stopped service.
    if (!driver || owner.stopped_) return Discovery::StartResult::SendFailed;
    const TmanagerSettings s = CurrentSettings();
    // Time-outs are reapplied on each start, since the settings may have changed since the last
    // one.
    driver->Lookups().SetTimeouts(StatusTimeouts(s));
    DiscoverySettings ds;
    ds.broadcastAddress = s.broadcastip;
    ds.ownAddress = owner.options_.theLocalIP;
    ds.listenWindow = std::chrono::milliseconds(std::max(1, s.udptimeout));
    ds.maxDuration = owner.options_.discoveryMaxDuration;
    const auto result = driver->StartDiscovery(ds);
    // Read back from the driver rather than set to true, because a discovery may already have
    // ended inside StartDiscovery.
    owner.discovering_ = driver->CurrentDiscovery().Running();
    UpdateInFlight();
    return result;
  }

  void ApplyWebServer(const TmanagerSettings& s) {
    std::lock_guard lock(webMutex);
    // The check is made under webMutex, which Stop also holds while stopping servers, so no server
    // starts after Stop has stopped the existing ones.
    if (owner.stopped_) return;
    if (!s.enablewebserver) {
      if (web) {
        web->Stop();
        retiredWeb.push_back(std::move(web));  // its handlers may still run: destroyed at Stop
        AddLine("Web server stopped.");
        if (observers.webServerChanged) Notify([obs = observers.webServerChanged] { obs(0, {}); });
      }
      return;
    }
    if (web) return;  // a running server keeps its port
    // The interface is built once and kept across server stops and starts. The credential check
    // and the local identity are fixed when it is built.
    if (!webInterface) {
      webInterface = std::make_unique<WebInterface>(owner, templates, UserListCredentialCheck(owner.deps_.users),
                                                    WebLocalIdentity{owner.options_.theLocalIP, owner.options_.computerName});
    }
    net::WebServerOptions wo;
    wo.onStatus = [this](std::string_view text) { AddLine(text); };
    auto server = std::make_unique<net::WebServer>(
        io, [this](const WebRequest& request) { return webInterface->Handle(request); }, wo);
    // webserverport is cast to 16 bits, so a setting outside 0..65535 wraps.
    const StartResult started = server->Start(static_cast<std::uint16_t>(s.webserverport), owner.options_.bindAddress);
    if (!started) {
      AddLine("Web server could not start: " + started.error);
      if (observers.webServerChanged) Notify([obs = observers.webServerChanged, e = started.error] { obs(0, e); });
      // A server that failed to start is retired like a stopped one and is freed only in Stop.
      retiredWeb.push_back(std::move(server));
      return;
    }
    // The port reported is the one read back from the server, not the one in the settings.
    const std::uint16_t port = server->LocalPort();
    web = std::move(server);
    AddLine("Web server listening on port " + std::to_string(port) + ".");
    if (observers.webServerChanged) Notify([obs = observers.webServerChanged, port] { obs(port, {}); });
  }

  // --- Requests through the command client ---
  // Starts one GET; `onIo` runs on the io thread with the result (not after Stop).
  void Fetch(const std::string& address, const CommandCall& call, std::chrono::milliseconds connectTimeout,
             std::function<void(const HttpLookupResult&)> onIo) {
    HttpLookupRequest request;
    request.host = address;
    request.port = owner.options_.lockerPort;
    request.connectTimeout = connectTimeout;
    request.readTimeout = owner.options_.readTimeout;
    HttpLookupResult failure;
    try {
      // MakeCommandTarget may throw. The error is kept and later delivered as this lookup's result
      // instead of being thrown to the caller.
      request.target = MakeCommandTarget(call, owner.options_.credentials);
    } catch (const std::exception& e) {
      failure.error = e.what();
    }
    std::uint64_t id = 0;
    {
      std::lock_guard lock(pendingMutex);
      // Registration happens under pendingMutex together with the stopped check, and Stop clears
      // pending under the same lock after setting stopped_. So no handler stays in the map after
      // Stop. When stopped, onIo is never called.
      if (owner.stopped_ || !commandHttp) return;
      id = nextLookupId++;
      pending[id] = std::move(onIo);
    }
    if (!failure.error.empty()) {  // delivered later on the io thread, like any result
      // Posting keeps the callback asynchronous even for a request that never left, so callers see
      // the same order of events either way.
      asio::post(io, [this, id, failure] { Deliver(id, failure); });
      return;
    }
    commandHttp->Start(id, request);
  }
  void Deliver(std::uint64_t id, const HttpLookupResult& result) {
    std::function<void(const HttpLookupResult&)> handler;
    {
      std::lock_guard lock(pendingMutex);
      const auto it = pending.find(id);
      // A result for an id no longer in pending, or one arriving after Stop, is dropped.
      if (it == pending.end() || owner.stopped_) return;
      handler = std::move(it->second);
      pending.erase(it);
    }
    // The handler runs outside pendingMutex because it may start another Fetch, as
    // FetchClassified's probe does, and Fetch takes that same lock.
    handler(result);
  }
  // A Fetch whose reply is classified for `call.command`, with the address-filter check by
  // "/query" when the reply is an empty "OK" that an allowed request may also get.
  void FetchClassified(const std::string& address, const CommandCall& call, std::chrono::milliseconds connectTimeout,
                       std::function<void(const CommandOutcome&, const HttpLookupResult&)> onIo) {
    Fetch(address, call, connectTimeout, [this, address, command = call.command, connectTimeout,
                                          onIo](const HttpLookupResult& result) {
      const CommandOutcome outcome = ClassifyReply(command, result, address);
      if (!outcome.needsAddressProbe) {
        onIo(outcome, result);
        return;
      }
      // The probe is a "/query" to the same address with the same connect time-out. onIo still
      // gets the first reply's raw result, paired with the resolved outcome.
      Fetch(address, QueryCommand(), connectTimeout, [command, outcome, result, onIo](const HttpLookupResult& probe) {
        onIo(ResolveWithProbe(command, outcome, probe), result);
      });
    });
  }
  std::chrono::milliseconds HttpTimeout() const {
    // An httptimeout below 1 is raised to 1 ms.
    return std::chrono::milliseconds(std::max(1, CurrentSettings().httptimeout));
  }

  ManagerService& owner;
  ManagerObservers observers;
  // Shared with every posted Drain so they can test it after this Impl is gone. Stop clears it
  // first thing.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  std::mutex outboxMutex;  // taken after logMutex, never before
  std::deque<std::function<void()>> outbox;
  bool drainPosted = false;  // a Drain is posted and has not yet taken the outbox

  asio::io_context io;
  // Keeps io.run from returning while no work is queued. Stop releases it before io.stop.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  // Set right after the thread starts. RunOnIo compares against it to run io-thread calls
  // directly.
  std::thread::id ioThreadId;
  std::mutex ioMutex;
  std::condition_variable ioCv;
  // Set by Stop after the io thread has been joined. It wakes every waiting RunOnIo and makes
  // later calls refuse.
  bool ioGone = false;

  mutable std::mutex inventoryMutex;
  TComputerList inventory;
  mutable std::mutex logMutex;
  LogPanel panel;
  mutable std::mutex settingsMutex;
  StoredManagerSettings stored;

  // Serves the discovery driver's status queries, with each reply capped at kMaxStatusReplyBytes.
  std::unique_ptr<net::AsioHttpLookup> statusHttp;
  // Guards the pointers `udp` and `events` (set by Start, taken away by Stop) for the calls of
  // other threads (WakeOnLan, EventPort); their use on the io thread needs no lock.
  mutable std::mutex endpointsMutex;
  std::unique_ptr<net::AsioDatagramPort> udp;
  // Runs discoveries and range walks. It is built on statusHttp and udp, and Stop destroys it
  // before statusHttp.
  std::unique_ptr<net::DiscoveryDriver> driver;
  std::unique_ptr<net::EventListener> events;
  // Serves SendCommand, the user-list and log fetches and the address probes; its results reach
  // Deliver by id.
  std::unique_ptr<net::AsioHttpLookup> commandHttp;
  std::mutex pendingMutex;
  // Callbacks waiting for command lookups, keyed by the id given to commandHttp. Each is removed
  // as it runs.
  std::map<std::uint64_t, std::function<void(const HttpLookupResult&)>> pending;
  std::uint64_t nextLookupId = 1;
  // Atomic because SendCommand may be called on any thread; ids start at 1.
  std::atomic<std::uint64_t> nextRequestId{1};
  // Used only on the io thread.
  asio::steady_timer refreshTimer;

  std::mutex webMutex;
  ProgramDirTemplates templates;
  std::unique_ptr<WebInterface> webInterface;
  std::unique_ptr<net::WebServer> web;
  // Servers that were stopped or failed to start. They are kept alive until Stop because their
  // handlers may still be running.
  std::vector<std::unique_ptr<net::WebServer>> retiredWeb;

  // The private io_contexts of blocking sends (WebManagerPort::SendCommand), stopped by Stop.
  std::mutex blockingMutex;
  std::set<asio::io_context*> blocking;
};

// Observers are moved in after Impl is built, so Impl's constructor sees default observers.
ManagerService::ManagerService(ManagerServiceDeps deps, ManagerServiceOptions options, ManagerObservers observers)
    : deps_(std::move(deps)), options_(std::move(options)), impl_(std::make_unique<Impl>(*this)) {
  impl_->observers = std::move(observers);
  if (!deps_.isInstalled) deps_.isInstalled = FoundInPath;
}

// Stop ignores a second call, so destroying after an explicit Stop does nothing more.
ManagerService::~ManagerService() { Stop(); }

StartResult ManagerService::Start() {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.settingsMutex);
    // Loaded first, because the status time-outs and ApplySettings below read them.
    m.stored = LoadSettings(deps_.registry);
  }
  {
    std::lock_guard lock(m.endpointsMutex);
    // The datagram handler reads m.driver, which is built only further down. This works because no
    // handler runs before the io thread starts at the end of Start.
    m.udp = std::make_unique<net::AsioDatagramPort>(
        m.io,
        [&m](const std::string& sender, std::uint16_t, std::string_view bytes) {
          if (m.driver) m.driver->OnDatagram(sender, bytes);
        },
        net::DatagramPortOptions{options_.bindAddress, 0, true});
  }
  // On failure Start returns without starting the io thread. Stop then finds nothing joinable and
  // only resets what exists.
  if (StartResult opened = m.udp->Open(); !opened) return StartResult::Failed("Discovery socket: " + opened.error);

  net::HttpLookupOptions statusOptions;
  statusOptions.defaultReadTimeout = options_.readTimeout;
  // A status record is a few kilobytes: a locker that sends more fails, so memory per locker stays
  // bounded however many lockers answer.
  statusOptions.maxReplyBytes = kMaxStatusReplyBytes;
  m.statusHttp = std::make_unique<net::AsioHttpLookup>(
      m.io,
      [this, &m](std::uint64_t id, const HttpLookupResult& result) {
        // Results after Stop, or before the driver exists, are dropped.
        if (!m.driver || stopped_) return;
        m.driver->OnLookupDone(id, result);
        m.UpdateInFlight();
      },
      statusOptions);
  net::HttpLookupOptions commandOptions;
  commandOptions.defaultReadTimeout = options_.readTimeout;
  m.commandHttp = std::make_unique<net::AsioHttpLookup>(
      m.io, [&m](std::uint64_t id, const HttpLookupResult& result) { m.Deliver(id, result); }, commandOptions);

  net::DiscoveryDriverOptions driverOptions;
  driverOptions.walkFinished = [this, &m] {
    walking_ = false;
    if (m.observers.rangeScanFinished) m.Notify([obs = m.observers.rangeScanFinished] { obs(); });
  };
  // The Impl serves as the driver's reply sink, discovery listener and log sink all at once.
  m.driver = std::make_unique<net::DiscoveryDriver>(m.io, *m.statusHttp, *m.udp, deps_.clock, m, m, m,
                                                    driverOptions);
  m.driver->Lookups().SetCredentials(options_.credentials);
  m.driver->Lookups().SetPort(options_.statusPort);
  m.driver->Lookups().SetTimeouts(m.StatusTimeouts(Settings()));

  if (options_.listenForEvents) {
    auto events = std::make_unique<net::EventListener>(
        m.io, options_.eventPort,
        [&m](std::string_view bytes, const std::string& sender, std::uint16_t port) {
          const std::string line = EventDatagramLine(bytes, sender, port);
          m.AddLine(line);
          if (m.observers.eventReceived) m.Notify([obs = m.observers.eventReceived, line] { obs(line); });
        },
        options_.bindAddress);
    // The listener is built outside endpointsMutex and only published under it.
    std::lock_guard lock(m.endpointsMutex);
    m.events = std::move(events);
    // A failed event listener is logged and kept; Start still succeeds.
    if (StartResult started = m.events->Start(); !started)
      m.AddLine("Event listener on port " + std::to_string(options_.eventPort) + " failed: " + started.error);
  }

  // The work guard must exist before run, or run would return at once with nothing queued.
  m.work.emplace(asio::make_work_guard(m.io));
  m.thread = std::thread([&m] {
    m.io.run();
  });
  m.ioThreadId = m.thread.get_id();

  // Runs after the thread starts, because ApplySettings posts work that the io thread must run.
  ApplySettings(Settings());
  m.AddLine(kReadyText);
  // Called from this thread, so StartDiscovery waits in RunOnIo for the io thread.
  if (options_.discoverOnStart) StartDiscovery();
  return StartResult::Ok();
}

void ManagerService::Stop() {
  // exchange makes the shutdown run once. The entry points that check stopped_ refuse from here
  // on.
  if (stopped_.exchange(true)) return;
  Impl& m = *impl_;
  // From here on, no queued observer call runs.
  m.alive->store(false);
  // Requests that would wait for a locker are closed first, so no handler keeps waiting.
  {
    std::lock_guard lock(m.blockingMutex);
    for (asio::io_context* io : m.blocking) io->stop();
  }
  {
    std::lock_guard lock(m.webMutex);
    if (m.web) m.web->Stop();
    for (auto& retired : m.retiredWeb) retired->Stop();
  }
  // Shut down while the io thread still runs. Any result that still reaches Deliver or the status
  // callback is dropped by their stopped_ checks.
  if (m.statusHttp) m.statusHttp->Shutdown();
  if (m.commandHttp) m.commandHttp->Shutdown();
  if (m.events) m.events->Stop();
  if (m.udp) m.udp->Close();
  {
    std::lock_guard lock(m.pendingMutex);
    // Dropped callbacks are never called, so requests still in flight end without an outcome.
    m.pending.clear();
  }
  if (m.thread.joinable()) {
    // The driver and timer are stopped on the io thread, where they are otherwise used. If the io
    // thread is already gone, the fallback is returned and nothing runs.
    m.RunOnIo<bool>(
        [&m] {
          if (m.driver) m.driver->Stop();
          m.refreshTimer.cancel();
          return true;
        },
        false);
    m.work.reset();
    // Releasing the guard lets run return once idle. stop makes it return at once, even with
    // handlers still queued.
    m.io.stop();
    m.thread.join();
  }
  {
    std::lock_guard lock(m.ioMutex);
    // Also wakes RunOnIo callers whose task was posted but never ran.
    m.ioGone = true;
    m.ioCv.notify_all();
  }
  // No thread runs the io_context now: the driver may go (the HTTP client delivers nothing more).
  m.driver.reset();
  // The HTTP clients go after the driver, which was built on statusHttp.
  m.statusHttp.reset();
  m.commandHttp.reset();
  {
    // WakeOnLan and EventPort may be called on other threads meanwhile: they see the endpoints or
    // nothing, never one being destroyed.
    std::unique_ptr<net::EventListener> events;
    std::unique_ptr<net::AsioDatagramPort> udp;
    {
      std::lock_guard lock(m.endpointsMutex);
      events = std::move(m.events);
      // Moved out under the lock and destroyed at the end of this block, after the lock is
      // released.
      udp = std::move(m.udp);
    }
  }
  // Web servers wait for their running handlers, which no longer wait for anything.
  std::unique_ptr<net::WebServer> web;
  std::vector<std::unique_ptr<net::WebServer>> retired;
  {
    std::lock_guard lock(m.webMutex);
    web = std::move(m.web);
    retired = std::move(m.retiredWeb);
  }
  // Destroyed after webMutex is released, so the wait for running handlers holds no lock of this
  // service.
  web.reset();
  retired.clear();
  // Reset last, so readers see the idle values once everything is down.
  discovering_ = false;
  walking_ = false;
  inFlight_ = 0;
}

// --- Settings ---

TmanagerSettings ManagerService::Settings() const { return impl_->CurrentSettings(); }

int ManagerService::LastCol() const {
  std::lock_guard lock(impl_->settingsMutex);
  return impl_->stored.lastCol;
}

// The settings are stored first, even after Stop; everything else is skipped once stopped.
void ManagerService::ApplySettings(const TmanagerSettings& settings) {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.settingsMutex);
    m.stored.settings = settings;
  }
  if (stopped_) return;
  // Time-outs and the refresh timer change on the io thread, while the web server is applied here
  // on the calling thread under webMutex.
  asio::post(m.io, [&m] {
    if (m.driver) m.driver->Lookups().SetTimeouts(m.StatusTimeouts(m.CurrentSettings()));
    m.ArmRefresh();
  });
  m.ApplyWebServer(settings);
}

bool ManagerService::SaveAndApply(const TmanagerSettings& settings, std::string_view webserverportText) {
  try {
    // Saved together with the current sort column and the port text as typed.
    manager::SaveSettings(deps_.registry, settings, LastCol(), webserverportText);
  } catch (const std::exception& e) {
    impl_->AddLine(std::string("Settings could not be saved: ") + e.what());
    return false;
  }
  // Reloaded from the registry, so what is applied is the stored form of the settings, not the
  // values passed in.
  const StoredManagerSettings loaded = LoadSettings(deps_.registry);
  {
    std::lock_guard lock(impl_->settingsMutex);
    impl_->stored.lastCol = loaded.lastCol;
  }
  ApplySettings(loaded.settings);
  impl_->AddLine("Settings saved.");
  return true;
}

bool ManagerService::SaveSettings() {
  StoredManagerSettings values;
  {
    std::lock_guard lock(impl_->settingsMutex);
    // A copy is taken under the lock, so the registry write runs without holding settingsMutex.
    values = impl_->stored;
  }
  try {
    manager::SaveSettings(deps_.registry, values);
    return true;
  } catch (const std::exception& e) {
    impl_->AddLine(std::string("Settings could not be saved: ") + e.what());
    return false;
  }
}

void ManagerService::SetAutoRefresh(bool on, std::optional<int> refreshtimeMs) {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.settingsMutex);
    m.stored.settings.autorefresh = on;
    // refreshtime changes only when a value is given. ArmRefresh rereads both on the io thread.
    if (refreshtimeMs) m.stored.settings.refreshtime = *refreshtimeMs;
  }
  if (!stopped_) asio::post(m.io, [&m] { m.ArmRefresh(); });
}

// --- Discovery and the inventory ---

Discovery::StartResult ManagerService::StartDiscovery() {
  // Blocks until the io thread has started the discovery or has gone.
  if (stopped_) return Discovery::StartResult::SendFailed;
  Impl& m = *impl_;
  return m.RunOnIo<Discovery::StartResult>([&m] { return m.StartDiscoveryOnIo(); },
                                           Discovery::StartResult::SendFailed);
}

RangeWalk::StartResult ManagerService::StartRangeScan() {
  // Uses the address range from the current settings.
  const TmanagerSettings s = Settings();
  return StartRangeScan(s.startip, s.endip);
}

RangeWalk::StartResult ManagerService::StartRangeScan(const std::string& startip, const std::string& endip) {
  RangeWalk::StartResult refused;
  // The refused result carries kClosingText for both a stopped service and a gone io thread.
  refused.error = std::string(kClosingText);
  if (stopped_) return refused;
  Impl& m = *impl_;
  return m.RunOnIo<RangeWalk::StartResult>(
      [this, &m, startip, endip] {
        if (!m.driver || stopped_) return RangeWalk::StartResult{false, std::string(kClosingText), {}};
        m.driver->Lookups().SetTimeouts(m.StatusTimeouts(m.CurrentSettings()));
        RangeWalkSettings ws;
        ws.startAddress = startip;
        ws.endAddress = endip;
        auto result = m.driver->StartWalk(ws);
        walking_ = m.driver->Walk().Running();  // a walk may also end inside StartWalk
        m.UpdateInFlight();
        return result;
      },
      refused);
}

WalkProgress ManagerService::RangeScanProgress() {
  if (stopped_) return {};
  Impl& m = *impl_;
  // Returns an empty progress when stopped, when there is no driver, or when the io thread is
  // gone.
  return m.RunOnIo<WalkProgress>([&m] { return m.driver ? m.driver->Walk().Progress() : WalkProgress{}; }, {});
}

void ManagerService::StopRangeScan() {
  if (stopped_) return;
  Impl& m = *impl_;
  m.RunOnIo<bool>(
      [this, &m] {
        if (m.driver) m.driver->StopWalk();
        // walking_ is cleared even when no driver exists.
        walking_ = false;
        m.UpdateInFlight();
        return true;
      },
      false);
}

void ManagerService::Requery(const std::string& address) {
  if (stopped_) return;
  Impl& m = *impl_;
  // Fire-and-forget: nothing is returned, and a query posted just before Stop may never run.
  asio::post(m.io, [this, &m, address] {
    if (!m.driver || stopped_) return;
    m.driver->Query(address);
    m.UpdateInFlight();
  });
}

TComputerList ManagerService::Inventory() const {
  std::lock_guard lock(impl_->inventoryMutex);
  // A full copy made under the lock, so callers read it without holding inventoryMutex.
  return impl_->inventory;
}

std::optional<TComputer> ManagerService::FindComputer(ComputerId id) const {
  std::lock_guard lock(impl_->inventoryMutex);
  const TComputer* found = impl_->inventory.Find(id);
  if (found == nullptr) return std::nullopt;
  return *found;
}

int ManagerService::SortByColumn(int column) {
  Impl& m = *impl_;
  int key = 0;
  {
    std::lock_guard lock(m.settingsMutex);
    // NextSortKey derives the new key from the previous key and the clicked column. The key is
    // stored even when sorting changes nothing.
    m.stored.lastCol = NextSortKey(m.stored.lastCol, column);
    key = m.stored.lastCol;
  }
  bool sorted = false;
  {
    std::lock_guard lock(m.inventoryMutex);
    // The settings lock is released before the inventory lock is taken; the two are never held
    // together here.
    sorted = DoSort(m.inventory, key);
  }
  // Observers hear of it only when DoSort reports that it sorted.
  if (sorted) m.InventoryChanged();
  return key;
}

// --- Commands, user lists, logs ---

std::uint64_t ManagerService::SendCommand(const std::vector<CommandTarget>& targets, const CommandCall& call) {
  Impl& m = *impl_;
  // Returned at once; every report and the finish call come later, tagged with this id.
  const std::uint64_t requestId = m.nextRequestId++;
  struct Group {
    std::mutex mutex;
    std::size_t remaining = 0;
    OutcomeCounts counts;
  };
  // Shared by every target's callback. remaining counts the targets not yet reported, and
  // commandFinished is queued when it reaches zero.
  auto group = std::make_shared<Group>();
  group->remaining = targets.size();
  // Runs on this thread for targets that fail before sending, and on the io thread for fetched
  // ones. The counts are therefore guarded by the group's own mutex.
  auto finishOne = [&m, group, requestId](const CommandReport& report) {
    m.AddLine(report.command + " " + TargetText(report.target) + ": " + OutcomeLine(report.outcome));
    if (m.observers.commandResult) m.Notify([obs = m.observers.commandResult, report] { obs(report); });
    std::lock_guard lock(group->mutex);
    group->counts.Add(report.outcome.outcome);
    if (--group->remaining == 0 && m.observers.commandFinished)
      m.Notify([obs = m.observers.commandFinished, requestId, counts = group->counts] { obs(requestId, counts); });
  };
  // With no targets the loop reports nothing, so the finish is queued here with zero counts.
  if (targets.empty() && m.observers.commandFinished)
    m.Notify([obs = m.observers.commandFinished, requestId] { obs(requestId, OutcomeCounts{}); });
  for (const CommandTarget& target : targets) {
    CommandReport base;
    base.requestId = requestId;
    base.target = target;
    base.command = call.command;
    // The outcome stays Failed until a reply says otherwise.
    base.outcome.outcome = Outcome::Failed;
    try {
      // MakeSafeURL may throw. That target is then reported as failed, with its address added to
      // the message.
      m.AddLine("Get " + MakeSafeURL(target.address, call, options_.credentials));
    } catch (const std::exception& e) {
      base.outcome.text = std::string(e.what()) + " (" + target.address + ")";
      finishOne(base);
      continue;
    }
    if (stopped_) {
      base.outcome.text = std::string(kClosingText);
      finishOne(base);
      continue;
    }
    m.FetchClassified(target.address, call, m.HttpTimeout(),
                      [base, finishOne](const CommandOutcome& outcome, const HttpLookupResult& result) {
                        CommandReport report = base;
                        report.status = result.status;
                        report.reply = result.body;
                        report.outcome = outcome;
                        report.ok = outcome.outcome == Outcome::Done;
                        finishOne(report);
                      });
  }
  return requestId;
}

std::uint64_t ManagerService::SendCommand(const std::vector<ComputerId>& ids, const CommandCall& call) {
  std::vector<CommandTarget> targets;
  {
    std::lock_guard lock(impl_->inventoryMutex);
    for (ComputerId id : ids) {
      // Ids not found in the inventory are dropped, so the request covers only the computers
      // present at this moment.
      if (const TComputer* c = impl_->inventory.Find(id)) targets.push_back({c->ComputerName, c->RemoteIP});
    }
  }
  return SendCommand(targets, call);
}

void ManagerService::GetUserList(const std::string& address, std::function<void(FetchResult<IniDocument>)> done) {
  Impl& m = *impl_;
  m.AddLine("GET " + MakeSafeURL(address, GetUserListCommand(), options_.credentials));
  m.Fetch(address, GetUserListCommand(), m.HttpTimeout(), [&m, address, done](const HttpLookupResult& result) {
    // Only a Refused outcome becomes a failure here; every other reply goes to ParseUserListReply.
    const CommandOutcome outcome = ClassifyReply("getuserlist", result, address);
    auto parsed = outcome.outcome == Outcome::Refused ? FetchResult<IniDocument>::Fail(OutcomeLine(outcome))
                                                      : ParseUserListReply(result);
    if (!parsed) m.AddLine(parsed.error());
    // done runs on the observer thread, and only when a post function exists.
    if (done) m.Notify([done, parsed] { done(parsed); });
  });
}

EditOutcome ManagerService::PutUserList(const IniDocument& list) {
  std::vector<UserRow> rows;
  // Each section becomes a row. A missing Password reads as empty, and a missing Permissions as
  // kLevelNone.
  for (const std::string& name : list.SectionNames()) {
    rows.push_back({name, list.ReadString(name, "Password", ""),
                    IntToPermissions(list.ReadInteger(name, "Permissions", kLevelNone))});
  }
  // Checked before any write, so a list without an Admin never reaches the file.
  if (!HasOneAdmin(rows)) return {false, "The list must keep at least one Admin user."};
  try {
    FileUserListStore(deps_.users.Files(), deps_.users.Path()).Save(list);
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
  // A default EditOutcome is returned when the save completed without throwing.
  return {};
}

void ManagerService::GetLogList(const std::string& address, const CalendarDate& date,
                                std::function<void(FetchResult<std::vector<int>>)> done) {
  Impl& m = *impl_;
  const CommandCall call = ListLogsCommand(date);
  m.AddLine("Get " + MakeSafeURL(address, call, options_.credentials));
  m.Fetch(address, call, m.HttpTimeout(), [&m, address, done](const HttpLookupResult& result) {
    // The raw body is logged before classification, whatever the outcome.
    m.AddLine("RESPONSE: " + result.body);
    const CommandOutcome outcome = ClassifyReply("listlogs", result, address);
    auto parsed = outcome.outcome == Outcome::Refused ? FetchResult<std::vector<int>>::Fail(OutcomeLine(outcome))
                                                      : ParseLogListReply(result);
    if (done) m.Notify([done, parsed] { done(parsed); });
  });
}

void ManagerService::GetLog(const std::string& address, const CalendarDate& date,
                            std::function<void(FetchResult<std::string>)> done) {
  Impl& m = *impl_;
  const CommandCall call = GetLogCommand(date);
  m.AddLine("Fetching log file... (calendar click)");
  m.AddLine("GET " + MakeSafeURL(address, call, options_.credentials));
  m.FetchClassified(address, call, m.HttpTimeout(), [&m, done](const CommandOutcome& outcome, const HttpLookupResult& result) {
    // Only Done yields text; every other outcome becomes a failure carrying the outcome line.
    FetchResult<std::string> fetched = outcome.outcome == Outcome::Done
                                           ? FetchResult<std::string>::Ok(ExtractLogText(result.body))
                                           : FetchResult<std::string>::Fail(OutcomeLine(outcome));
    if (!fetched) m.AddLine(fetched.error());
    if (done) m.Notify([done, fetched] { done(fetched); });
  });
}

void ManagerService::GetLayoutList(const std::string& address, std::function<void(std::vector<std::string>)> done) {
  Impl& m = *impl_;
  m.AddLine("Querying layouts...");
  m.AddLine("GET " + MakeSafeURL(address, ListLayoutsCommand(), options_.credentials));
  // Uses a fixed 4000 ms connect time-out rather than httptimeout.
  m.Fetch(address, ListLayoutsCommand(), std::chrono::milliseconds(4000), [&m, done](const HttpLookupResult& result) {
    std::vector<std::string> lines;
    // A connect time-out gets its own line. Other non-Done replies log the body, or the outcome
    // line when the body is empty.
    if (result.outcome == HttpLookupResult::Outcome::ConnectTimeout) {
      m.AddLine("Connection timed out.");
    } else if (const CommandOutcome outcome = ClassifyReply("listlayouts", result); outcome.outcome != Outcome::Done) {
      m.AddLine(result.body.empty() ? OutcomeLine(outcome) : result.body);
    } else {
      lines = ParseLayoutList(result.body);
    }
    // The count is logged even on failure, where it is 0, and done then gets an empty list.
    m.AddLine("Layouts returned: " + std::to_string(lines.size()));
    if (done) m.Notify([done, lines] { done(lines); });
  });
}

std::string ManagerService::WakeOnLan(const std::string& macText) {
  // Settings are read before endpointsMutex is taken, so the two locks are never held together
  // here.
  const TmanagerSettings s = Settings();
  std::lock_guard lock(impl_->endpointsMutex);
  // endpointsMutex is held through the send, so Stop cannot destroy the socket during it. The
  // error text is returned when stopped or when no socket exists.
  if (stopped_ || !impl_->udp) return "There was an error";
  return WakeUp(*impl_->udp, macText, WakeOnLanTarget{s.wolip, s.wolport});
}

RemoteDesktopResult ManagerService::RemoteDesktop(const std::string& address, RemoteDesktopMode mode) {
  RemoteDesktopResult result;
  // An empty argv means nothing can be launched; the error from RemoteDesktopCommand is logged and
  // returned.
  const RemoteDesktopLaunch launch = RemoteDesktopCommand(address, mode, deps_.isInstalled);
  result.argv = launch.argv;
  if (launch.argv.empty()) {
    result.message = launch.error;
    impl_->AddLine(result.message);
    return result;
  }
  std::string line;
  // argv is joined with single spaces only for the log line; the process gets the argv as it is.
  for (const std::string& arg : launch.argv) line += (line.empty() ? "" : " ") + arg;
  impl_->AddLine(line);
  result.started = deps_.processes.Start(launch.argv, "");
  if (!result.started) {
    result.message = "Could not start " + launch.argv.front() + ".";
    impl_->AddLine(result.message);
  }
  return result;
}

// --- The log panel ---

void ManagerService::ClearLog() {
  Impl& m = *impl_;
  std::lock_guard lock(m.logMutex);
  m.panel.Clear();
  // Queued under logMutex, as in Write, so the Cleared change keeps its place among the line
  // changes.
  if (m.observers.logChanged) m.Notify([obs = m.observers.logChanged] { obs(LogChange{LogChange::Kind::Cleared, {}}); });
}

void ManagerService::AppendToLastLogLine(std::string_view text) { impl_->Append(text); }

std::vector<std::string> ManagerService::LogLines() const {
  std::lock_guard lock(impl_->logMutex);
  return impl_->panel.Lines();
}

std::uint16_t ManagerService::WebServerPort() const {
  std::lock_guard lock(impl_->webMutex);
  // 0 while no server is running.
  return impl_->web ? impl_->web->LocalPort() : 0;
}

std::uint16_t ManagerService::EventPort() const {
  std::lock_guard lock(impl_->endpointsMutex);
  // 0 when event listening is off or after Stop.
  return impl_->events ? impl_->events->LocalPort() : 0;
}

// --- WebManagerPort ---

std::vector<TComputer> ManagerService::Computers() {
  // The items are copied under the lock.
  std::lock_guard lock(impl_->inventoryMutex);
  return impl_->inventory.Items();
}

std::optional<HttpLookupResult> ManagerService::BlockingFetch(const std::string& remoteIP, const CommandCall& call) {
  Impl& m = *impl_;
  HttpLookupRequest request;
  request.host = remoteIP;
  request.port = options_.lockerPort;
  request.connectTimeout = m.HttpTimeout();
  request.readTimeout = options_.readTimeout;
  // MakeCommandTarget may throw, and the exception leaves this method to the caller.
  request.target = MakeCommandTarget(call, options_.credentials);
  // A client of this call's own on a private io_context run by this thread: nothing is shared
  // with other requests, and Stop ends the wait by stopping that io_context.
  asio::io_context io;
  std::optional<HttpLookupResult> result;
  {
    net::AsioHttpLookup http(io, [&result](std::uint64_t, const HttpLookupResult& r) { result = r; });
    {
      std::lock_guard lock(m.blockingMutex);
      // The stopped check and the insertion share blockingMutex with Stop, so a context is either
      // refused here or stopped by Stop.
      if (stopped_) return std::nullopt;
      m.blocking.insert(&io);
    }
    http.Start(1, request);
    // run returns when the single request finishes or when Stop stops this context. In the second
    // case result may stay empty.
    io.run();
    std::lock_guard lock(m.blockingMutex);
    // Erased while http still exists; http is destroyed at the end of the block, before io.
    m.blocking.erase(&io);
  }
  return result;
}

WebCommandResult ManagerService::SendCommand(const std::string& remoteIP, const std::string& command,
                                             const std::string& params) {
  Impl& m = *impl_;
  CommandCall call;
  call.command = command;
  call.params = params;
  std::optional<HttpLookupResult> result;
  try {
    m.AddLine("Get " + MakeSafeURL(remoteIP, call, options_.credentials));
    // Blocks the calling thread until the reply arrives or Stop ends the wait.
    result = BlockingFetch(remoteIP, call);
  } catch (const std::exception& e) {
    // Exceptions from building the URL or the request target become a Failed result.
    return {Outcome::Failed, e.what()};
  }
  // No result means Stop ended the wait.
  if (!result) return {Outcome::Failed, std::string(kClosingText)};
  CommandOutcome outcome = ClassifyReply(command, *result, remoteIP);
  if (outcome.needsAddressProbe) {
    // The probe is a second blocking request, so the caller may wait through two sets of
    // time-outs.
    const std::optional<HttpLookupResult> probe = BlockingFetch(remoteIP, QueryCommand());
    if (!probe) return {Outcome::Failed, std::string(kClosingText)};
    outcome = ResolveWithProbe(command, outcome, *probe);
  }
  m.AddLine(command + " " + remoteIP + ": " + OutcomeLine(outcome));
  return {outcome.outcome, outcome.text};
}

// Web callers get the same fire-and-forget query as Requery.
void ManagerService::StartQuery(const std::string& address) { Requery(address); }

bool ManagerService::HideUpdate() { return Settings().hideupdate; }

void ManagerService::AddToLog(std::string_view text) { impl_->AddLine(text); }

// Debug lines from the web side go through AddDebug, so observers see them with a leading ':'.
void ManagerService::DebugLine(std::string_view text) { impl_->AddDebug(text); }

}  // namespace brivak::manager::app
