/*
 * Sends commands to lockers over HTTP and sorts each reply into done, refused or failed.
 * Asynchronous sends share one client on the runtime's io context: Fetch stores a callback in
 * `pending_` under a fresh id, and Deliver takes it out when that id's result arrives. Blocking
 * sends build a client on a private io_context that the calling thread runs; it is registered in
 * `blocking_` so CancelBlocking can stop it. Both paths classify with ClassifyReply, and when an
 * outcome needs it they probe with QueryCommand and ResolveWithProbe. Open must precede Fetch;
 * Shutdown then Release end it.
 */
#include "manager/app/service/ServiceCommands.h"

#include <boost/asio/post.hpp>

#include "manager/net/AsioHttpLookup.h"

namespace brivak::manager::app {

namespace {

// The failure text given when stopping cuts a request off or prevents it.
constexpr std::string_view kClosingText = "The manager is closing.";

// "PC1 (127.0.0.2)", or the address alone.
std::string TargetText(const CommandTarget& target) {
  return target.computerName.empty() ? target.address : target.computerName + " (" + target.address + ")";
}

}  // namespace

ServiceCommands::ServiceCommands(ServiceRuntime& runtime, ServiceSettings& settings,
                                 const ManagerServiceOptions& options, const ManagerObservers& observers)
    : runtime_(runtime), settings_(settings), options_(options), observers_(observers) {}

ServiceCommands::~ServiceCommands() = default;

// Every result of the shared client is routed to Deliver by id. Until this runs, Fetch returns
// without sending and never calls its callback.
void ServiceCommands::Open() {
  net::HttpLookupOptions commandOptions;
  commandOptions.defaultReadTimeout = options_.readTimeout;
  commandOptions.tls = options_.lockerTls;
  commandHttp_ = std::make_unique<net::AsioHttpLookup>(
      runtime_.Io(), [this](std::uint64_t id, const HttpLookupResult& result) { Deliver(id, result); },
      commandOptions);
}

std::uint64_t ServiceCommands::SendCommand(const std::vector<CommandTarget>& targets,
                                           const CommandCall& call) {
  // Atomic, so concurrent SendCommand calls get distinct ids.
  const std::uint64_t requestId = nextRequestId_++;
  // Shared by every reply of this send. Example: with 3 targets, 2 done and 1 refused, the third
  // report drops `remaining` to 0 and posts those counts once.
  struct Group {
    Mutex mutex;
    std::size_t remaining BRIVAK_GUARDED_BY(mutex) = 0;
    OutcomeCounts counts BRIVAK_GUARDED_BY(mutex);
  };
  auto group = std::make_shared<Group>();
  {
    MutexLock lock(group->mutex);
    group->remaining = targets.size();
  }
  auto finishOne = [this, group, requestId](const CommandReport& report) {
    runtime_.AddRequest(report.command + " " + TargetText(report.target) + ": " +
                        OutcomeLine(report.outcome));
    if (commandEnded_) commandEnded_(report.target.address, report.command, report.outcome);
    // The observer and the report are copied into the posted closure, which runs later on the
    // observer's thread.
    if (observers_.commandResult) runtime_.Notify([obs = observers_.commandResult, report] { obs(report); });
    MutexLock lock(group->mutex);
    group->counts.Add(report.outcome.outcome);
    if (--group->remaining == 0 && observers_.commandFinished)
      runtime_.Notify(
          [obs = observers_.commandFinished, requestId, counts = group->counts] { obs(requestId, counts); });
  };
  // With no targets the loop never calls finishOne, so the finish with zero counts is posted here.
  if (targets.empty() && observers_.commandFinished)
    runtime_.Notify([obs = observers_.commandFinished, requestId] { obs(requestId, OutcomeCounts{}); });
  for (const CommandTarget& target : targets) {
    CommandReport base;
    base.requestId = requestId;
    base.target = target;
    base.command = call.command;
    // Preset so that each early exit below reports a failure.
    base.outcome.outcome = Outcome::Failed;
    // MakeSafeURL throws for a call that cannot be built; that target is reported failed at once
    // and the others are still sent.
    try {
      runtime_.AddRequest("Get " + MakeSafeURL(target.address, call, runtime_.Login()));
    } catch (const std::exception& e) {
      base.outcome.text = std::string(e.what()) + " (" + target.address + ")";
      finishOne(base);
      continue;
    }
    // Once stopping, each remaining target is reported failed with the closing text instead of
    // being sent.
    if (runtime_.Stopping()) {
      base.outcome.text = std::string(kClosingText);
      finishOne(base);
      continue;
    }
    // The callback runs on the io thread; `ok` is true only for Done.
    FetchClassified(target.address, call, settings_.HttpTimeout(),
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

void ServiceCommands::Fetch(const std::string& address, const CommandCall& call,
                            std::chrono::milliseconds connectTimeout,
                            std::function<void(const HttpLookupResult&)> onIo) {
  HttpLookupRequest request;
  request.host = address;
  request.port = options_.lockerPort;
  request.connectTimeout = connectTimeout;
  request.readTimeout = options_.readTimeout;
  HttpLookupResult failure;
  try {
    request.target = MakeCommandTarget(call, runtime_.Login());
    // The same target built with empty credentials, kept beside the real one as `keyTarget`.
    request.keyTarget = MakeCommandTarget(call, Credentials{});
  } catch (const std::exception& e) {
    // Kept rather than thrown, so the caller still learns of the failure through `onIo`.
    failure.error = e.what();
  }
  std::uint64_t id = 0;
  {
    MutexLock lock(pendingMutex_);
    // The stopping check and the registration share the lock, so a handler is never added after
    // Shutdown has cleared `pending_`.
    if (runtime_.Stopping() || !commandHttp_) return;
    id = nextLookupId_++;
    pending_[id] = std::move(onIo);
  }
  if (!failure.error.empty()) {  // delivered later on the io thread, like any result
    runtime_.PostToIo([this, id, failure] { Deliver(id, failure); });
    return;
  }
  // Started outside the lock; its result comes back to Deliver with this id.
  commandHttp_->Start(id, request);
}

// Unknown ids (cleared by Shutdown) and results after stopping are dropped. The handler runs after
// the lock is released, so it can itself call Fetch, which takes the same lock.
void ServiceCommands::Deliver(std::uint64_t id, const HttpLookupResult& result) {
  std::function<void(const HttpLookupResult&)> handler;
  {
    MutexLock lock(pendingMutex_);
    const auto it = pending_.find(id);
    if (it == pending_.end() || runtime_.Stopping()) return;
    handler = std::move(it->second);
    pending_.erase(it);
  }
  handler(result);
}

void ServiceCommands::FetchClassified(
    const std::string& address, const CommandCall& call, std::chrono::milliseconds connectTimeout,
    std::function<void(const CommandOutcome&, const HttpLookupResult&)> onIo) {
  // Two steps. The first reply is classified; if it needs the address probe, a QueryCommand fetch
  // follows with the same connect timeout. `onIo` then gets the resolved outcome together with the
  // first reply's result, not the probe's.
  Fetch(address, call, connectTimeout,
        [this, address, command = call.command, connectTimeout, onIo](const HttpLookupResult& result) {
          const CommandOutcome outcome = ClassifyReply(command, result, address);
          if (!outcome.needsAddressProbe) {
            onIo(outcome, result);
            return;
          }
          Fetch(address, QueryCommand(), connectTimeout,
                [command, outcome, result, onIo](const HttpLookupResult& probe) {
                  onIo(ResolveWithProbe(command, outcome, probe), result);
                });
        });
}

std::optional<HttpLookupResult> ServiceCommands::BlockingFetch(const std::string& remoteIP,
                                                               const CommandCall& call,
                                                               const Credentials& credentials) {
  // Always one slot for one address.
  return BlockingFetchMany({remoteIP}, call, credentials).front();
}

std::vector<std::optional<HttpLookupResult>> ServiceCommands::BlockingFetchMany(
    const std::vector<std::string>& addresses, const CommandCall& call, const Credentials& credentials) {
  // Built before any client, so a call that cannot be built throws before anything is sent.
  const std::string target = MakeCommandTarget(call, credentials);
  const std::string keyTarget = MakeCommandTarget(call, Credentials{});
  // A client of this call's own on a private io_context run by this thread: nothing is shared
  // with other requests, and CancelBlocking ends the wait by stopping that io_context.
  boost::asio::io_context io;
  // One slot per address, filled by request id, which is the address's index. A slot stays nullopt
  // if the io_context is stopped before its reply.
  std::vector<std::optional<HttpLookupResult>> results(addresses.size());
  {
    net::HttpLookupOptions fetchOptions;
    fetchOptions.tls = options_.lockerTls;
    net::AsioHttpLookup http(
        io,
        [&results](std::uint64_t id, const HttpLookupResult& r) {
          if (id < results.size()) results[id] = r;
        },
        fetchOptions);
    {
      MutexLock lock(blockingMutex_);
      // Already stopping: every slot is returned as nullopt and nothing is sent. Otherwise `io` is
      // registered before any request starts, so a later CancelBlocking reaches it.
      if (runtime_.Stopping()) return results;
      blocking_.insert(&io);
    }
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      HttpLookupRequest request;
      request.host = addresses[i];
      request.port = options_.lockerPort;
      request.connectTimeout = settings_.HttpTimeout();
      request.readTimeout = options_.readTimeout;
      request.target = target;
      request.keyTarget = keyTarget;
      http.Start(i, request);
    }
    // Returns once every request has completed, or when CancelBlocking stops `io`.
    io.run();
    // Deregistered before `io` goes out of scope, so CancelBlocking never stops a destroyed
    // context.
    MutexLock lock(blockingMutex_);
    blocking_.erase(&io);
  }
  return results;
}

std::optional<HttpLookupResult> ServiceCommands::FetchBlocking(const std::string& address,
                                                               const CommandCall& call,
                                                               const Credentials& credentials) {
  // A throw from building the URL or the request becomes a Failed result instead of leaving this
  // method.
  try {
    runtime_.AddRequest("Get " + MakeSafeURL(address, call, credentials));
    return BlockingFetch(address, call, credentials);
  } catch (const std::exception& e) {
    HttpLookupResult failed;
    failed.outcome = HttpLookupResult::Outcome::Failed;
    failed.error = e.what();
    return failed;
  }
}

std::vector<std::optional<HttpLookupResult>> ServiceCommands::FetchBlockingMany(
    const std::vector<std::string>& addresses, const CommandCall& call, const Credentials& credentials) {
  try {
    for (const std::string& address : addresses)
      runtime_.AddRequest("Get " + MakeSafeURL(address, call, credentials));
    return BlockingFetchMany(addresses, call, credentials);
  } catch (const std::exception& e) {
    HttpLookupResult failed;
    failed.outcome = HttpLookupResult::Outcome::Failed;
    failed.error = e.what();
    // The same failure for every address, one result per address as promised.
    return std::vector<std::optional<HttpLookupResult>>(addresses.size(), failed);
  }
}

// All replies are fetched at once, then classified in order. Any address probes run one at a time,
// each as a blocking fetch of its own.
std::vector<WebCommandResult> ServiceCommands::SendBlockingMany(const std::vector<std::string>& addresses,
                                                                const CommandCall& call,
                                                                const Credentials& credentials) {
  const std::string& command = call.command;
  std::vector<std::optional<HttpLookupResult>> replies;
  try {
    for (const std::string& address : addresses)
      runtime_.AddRequest("Get " + MakeSafeURL(address, call, credentials));
    replies = BlockingFetchMany(addresses, call, credentials);
  } catch (const std::exception& e) {
    return std::vector<WebCommandResult>(addresses.size(), WebCommandResult{Outcome::Failed, e.what()});
  }
  std::vector<WebCommandResult> out;
  out.reserve(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    // nullopt means the wait was cancelled by stopping.
    if (!replies[i]) {
      out.push_back({Outcome::Failed, std::string(kClosingText)});
      continue;
    }
    CommandOutcome outcome = ClassifyReply(command, *replies[i], addresses[i]);
    if (outcome.needsAddressProbe) {
      const std::optional<HttpLookupResult> probe = BlockingFetch(addresses[i], QueryCommand(), credentials);
      if (!probe) {
        out.push_back({Outcome::Failed, std::string(kClosingText)});
        continue;
      }
      outcome = ResolveWithProbe(command, outcome, *probe);
    }
    // The log line and `commandEnded_` happen only for classified replies; throws and stopping
    // skip both.
    runtime_.AddRequest(command + " " + addresses[i] + ": " + OutcomeLine(outcome));
    if (commandEnded_) commandEnded_(addresses[i], command, outcome);
    out.push_back({outcome.outcome, outcome.text});
  }
  return out;
}

// Sends with the runtime's login and follows the same classify-and-probe steps as
// SendBlockingMany.
WebCommandResult ServiceCommands::SendBlocking(const std::string& remoteIP, const std::string& command,
                                               const std::string& params) {
  CommandCall call;
  call.command = command;
  call.params = params;
  std::optional<HttpLookupResult> result;
  try {
    runtime_.AddRequest("Get " + MakeSafeURL(remoteIP, call, runtime_.Login()));
    result = BlockingFetch(remoteIP, call, runtime_.Login());
  } catch (const std::exception& e) {
    return {Outcome::Failed, e.what()};
  }
  if (!result) return {Outcome::Failed, std::string(kClosingText)};
  CommandOutcome outcome = ClassifyReply(command, *result, remoteIP);
  if (outcome.needsAddressProbe) {
    const std::optional<HttpLookupResult> probe = BlockingFetch(remoteIP, QueryCommand(), runtime_.Login());
    if (!probe) return {Outcome::Failed, std::string(kClosingText)};
    outcome = ResolveWithProbe(command, outcome, *probe);
  }
  runtime_.AddRequest(command + " " + remoteIP + ": " + OutcomeLine(outcome));
  if (commandEnded_) commandEnded_(remoteIP, command, outcome);
  return {outcome.outcome, outcome.text};
}

void ServiceCommands::CancelBlocking() {
  MutexLock lock(blockingMutex_);
  // Makes each running io.run() return; replies not yet in stay nullopt.
  for (boost::asio::io_context* io : blocking_) io->stop();
}

// The client is shut down first, then the handlers are cleared, so a late Deliver finds no id.
void ServiceCommands::Shutdown() {
  if (commandHttp_) commandHttp_->Shutdown();
  MutexLock lock(pendingMutex_);
  pending_.clear();
}

void ServiceCommands::Release() {
  // Destroys the shared client; per the header, this runs only after the io thread has ended.
  commandHttp_.reset();
}

}  // namespace brivak::manager::app
