/*
 * Drives the three state machines from one steady_timer. Every entry point forwards to the machine
 * concerned and then calls Arm, which picks the earliest deadline any machine reports, capped at
 * maxTickInterval from now, and re-arms the timer only when that is sooner than the deadline it
 * already waits for. OnTimer ticks discovery, lookups and walk in that order and then arms again.
 * The shared alive_ flag keeps a wait that completes after destruction from calling back into the
 * driver.
 */
#include "manager/net/DiscoveryDriver.h"

#include <algorithm>

namespace brivak::manager::net {

DiscoveryDriver::DiscoveryDriver(boost::asio::io_context& io, HttpLookup& http, DatagramPort& udp,
                                 const platform::Clock& clock, StatusReplySink& sink, DiscoveryListener& listener,
                                 LogSink& log, DiscoveryDriverOptions options)
    : io_(io),
      clock_(clock),
      options_(std::move(options)),
      lookups_(http, clock, sink, log, options_.maxInFlight),
      discovery_(udp, lookups_, clock, listener, log),
      walk_(lookups_, clock, log, options_.walkFinished),
      timer_(io) {}

DiscoveryDriver::~DiscoveryDriver() {
  *alive_ = false;
  timer_.cancel();
  discovery_.Stop();
  walk_.Stop();
  lookups_.CancelAll();
}

DiscoveryStart DiscoveryDriver::StartDiscovery(const DiscoverySettings& settings) {
  const DiscoveryStart result = discovery_.Start(settings);
  Arm();
  return result;
}

RangeWalkStart DiscoveryDriver::StartWalk(const RangeWalkSettings& settings) {
  RangeWalkStart result = walk_.Start(settings);
  Arm();
  return result;
}

void DiscoveryDriver::Query(const std::string& address, std::function<void()> finished) {
  lookups_.Enqueue(address, this, std::move(finished));
  Arm();
}

void DiscoveryDriver::OnDatagram(std::string_view senderAddress, std::string_view bytes) {
  discovery_.OnDatagram(senderAddress, bytes);
}

void DiscoveryDriver::OnLookupDone(std::uint64_t id, const HttpLookupResult& result) {
  lookups_.OnLookupDone(id, result);
  // A finished query may have ended the discovery or let the walk go on.
  walk_.Tick();
  Arm();
}

void DiscoveryDriver::Stop() {
  discovery_.Stop();
  walk_.Stop();
  lookups_.CancelAll();
  Arm();
}

void DiscoveryDriver::StopWalk() {
  walk_.Stop();
  Arm();
}

bool DiscoveryDriver::Busy() const {
  return discovery_.Running() || walk_.Running() || lookups_.InFlight() > 0 || lookups_.Queued() > 0;
}

void DiscoveryDriver::Arm() {
  if (!Busy()) {
    armedFor_.reset();
    timer_.cancel();
    return;
  }
  const std::int64_t now = clock_.MonotonicMs();
  std::int64_t next = now + options_.maxTickInterval.count();
  for (const auto& deadline : {discovery_.NextDeadlineMs(), walk_.NextDeadlineMs(), lookups_.NextDeadlineMs()}) {
    if (deadline) next = std::min(next, *deadline);
  }
  // An overdue deadline gives a zero wait rather than a negative one: now 1000, a walk deadline of
  // 900 gives 1000, so the timer fires at once.
  next = std::max(next, now);
  // Armed for 1200 with a new next of 1250: the wait is kept; a next of 1100 re-arms, and
  // expires_after aborts the earlier wait, whose handler then returns on ec.
  if (armedFor_ && *armedFor_ <= next) return;  // the timer already fires in time
  armedFor_ = next;
  timer_.expires_after(std::chrono::milliseconds(next - now));
  timer_.async_wait([this, alive = std::weak_ptr<bool>(alive_)](const boost::system::error_code& ec) {
    const auto stillAlive = alive.lock();
    if (ec || !stillAlive || !*stillAlive) return;
    OnTimer();
  });
}

void DiscoveryDriver::OnTimer() {
  // Forgotten before the ticks, so the Arm below always sets a new wait.
  armedFor_.reset();
  discovery_.Tick();
  lookups_.Tick();
  walk_.Tick();
  Arm();
}

}  // namespace brivak::manager::net
