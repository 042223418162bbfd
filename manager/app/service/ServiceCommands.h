// The command-dispatch part of the manager's controller: the command client and every request
// sent with it (commands to one or many computers, the fetches of user lists, logs and layouts),
// each reply classified as done, refused or failed; and the blocking sends of the web interface,
// each on a client of its own.
//
// Threads: every public member may be called from any thread but the io thread (SendBlocking:
// any thread but the io thread; it blocks). Results and reports reach the observers through the
// runtime's outbox; the `onIo` callbacks of Fetch run on the io thread and never after Shutdown.
// The pending requests and the set of blocking sends are guarded by locks of their own. Open runs
// before the io thread starts; CancelBlocking and Shutdown are steps of the controller's Stop,
// Release runs once the io thread has ended.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "common/Mutex.h"
#include "manager/app/service/ManagerServiceTypes.h"
#include "manager/app/service/ServiceRuntime.h"
#include "manager/app/service/ServiceSettings.h"
#include "manager/core/commands/CommandOutcome.h"
#include "manager/core/commands/HttpLookup.h"
#include "manager/core/web/WebInterface.h"

namespace brivak::manager::net {
class AsioHttpLookup;
}  // namespace brivak::manager::net

namespace brivak::manager::app {

class ServiceCommands {
 public:
  ServiceCommands(ServiceRuntime& runtime, ServiceSettings& settings, const ManagerServiceOptions& options,
                  const ManagerObservers& observers);
  ~ServiceCommands();
  ServiceCommands(const ServiceCommands&) = delete;
  ServiceCommands& operator=(const ServiceCommands&) = delete;

  void Open();
  // Called (on whichever thread the outcome arrives) with the address, the command word and the
  // outcome of every command sent; set before Open. The controller writes the administrator's line
  // and brings the row up to date. (The request and the raw outcome go to the log as request lines.)
  using CommandEnded =
      std::function<void(const std::string& address, const std::string& command, const CommandOutcome&)>;
  void SetCommandEnded(CommandEnded ended) { commandEnded_ = std::move(ended); }

  // Sends `call` to every target at once and reports each computer, then the counts (see
  // ManagerService::SendCommand).
  std::uint64_t SendCommand(const std::vector<CommandTarget>& targets, const CommandCall& call);
  // One GET through the command client; `onIo` runs on the io thread with the result.
  void Fetch(const std::string& address, const CommandCall& call, std::chrono::milliseconds connectTimeout,
             std::function<void(const HttpLookupResult&)> onIo);
  // A Fetch whose reply is classified for `call.command`, with the address-filter check by
  // "/query" when the reply is an empty "OK" that an allowed request may also get.
  void FetchClassified(const std::string& address, const CommandCall& call,
                       std::chrono::milliseconds connectTimeout,
                       std::function<void(const CommandOutcome&, const HttpLookupResult&)> onIo);
  // The web interface's send: a client of this call's own, waiting for the classified reply.
  WebCommandResult SendBlocking(const std::string& remoteIP, const std::string& command,
                                const std::string& params);

  // The console's send: `call` to every address at once on a client of this call's own, with
  // the credentials of the console's session; waits for every classified reply (one result per
  // address, in the order given).
  std::vector<WebCommandResult> SendBlockingMany(const std::vector<std::string>& addresses,
                                                 const CommandCall& call, const Credentials& credentials);
  // The console's fetch from many: `call` to every address at once, waiting for every reply (one
  // per address, in order; nullopt once stopping).
  std::vector<std::optional<HttpLookupResult>> FetchBlockingMany(const std::vector<std::string>& addresses,
                                                                 const CommandCall& call,
                                                                 const Credentials& credentials);

  // The console's fetch: one GET with `credentials` on a client of this call's own, waiting for
  // the reply; nullopt once stopping.
  std::optional<HttpLookupResult> FetchBlocking(const std::string& address, const CommandCall& call,
                                                const Credentials& credentials);

  // Stop: the blocking sends stop waiting at once.
  void CancelBlocking();
  // Stop: the command client delivers nothing more; pending requests are dropped.
  void Shutdown();
  // Stop, once the io thread has ended.
  void Release();

 private:
  void Deliver(std::uint64_t id, const HttpLookupResult& result);
  // One GET on a client of this call's own, waiting for the result; nullopt once stopping.
  // Throws std::invalid_argument for a call that cannot be built.
  std::optional<HttpLookupResult> BlockingFetch(const std::string& remoteIP, const CommandCall& call,
                                                const Credentials& credentials);
  // The same for many addresses at once: one result per address (nullopt once stopping).
  std::vector<std::optional<HttpLookupResult>> BlockingFetchMany(const std::vector<std::string>& addresses,
                                                                 const CommandCall& call,
                                                                 const Credentials& credentials);

  ServiceRuntime& runtime_;
  ServiceSettings& settings_;
  const ManagerServiceOptions& options_;
  const ManagerObservers& observers_;

  std::unique_ptr<net::AsioHttpLookup> commandHttp_;
  CommandEnded commandEnded_;  // set before Open, read only after
  Mutex pendingMutex_;
  std::map<std::uint64_t, std::function<void(const HttpLookupResult&)>> pending_
      BRIVAK_GUARDED_BY(pendingMutex_);
  std::uint64_t nextLookupId_ BRIVAK_GUARDED_BY(pendingMutex_) = 1;
  std::atomic<std::uint64_t> nextRequestId_{1};

  // The private io_contexts of blocking sends, stopped by CancelBlocking.
  Mutex blockingMutex_;
  std::set<boost::asio::io_context*> blocking_ BRIVAK_GUARDED_BY(blockingMutex_);
};

}  // namespace brivak::manager::app
