/*
 * Runs at most one discovery at a time through three phases. Start sends the broadcast, fixes both
 * deadlines from the monotonic clock and enters Listening, and OnDatagram collects distinct sender
 * addresses. Tick calls EndListening once the listen deadline passes; it has the listener drop
 * silent records and queues one status lookup per address. Each finished lookup counts
 * pendingQueries_ down, and the last one, Stop, or the hard deadline calls Finish, which returns
 * to Idle and tells the listener.
 */
#include "manager/core/inventory/Discovery.h"

#include <algorithm>

#include "manager/core/inventory/Ipv4Text.h"

namespace brivak::manager {

namespace {
// Answers are one byte; anything longer is cut before it reaches the log panel.
constexpr std::size_t kMaxLoggedAnswer = 256;
}  // namespace

Discovery::Discovery(DatagramPort& udp, StatusLookups& lookups, const platform::Clock& clock,
                     DiscoveryListener& listener, LogSink& log)
    : udp_(udp), lookups_(lookups), clock_(clock), listener_(listener), log_(log) {}

Discovery::~Discovery() {
  // Cancels this object's queued lookups, whose callbacks capture this.
  lookups_.Cancel(this);
}

DiscoveryStart Discovery::Start(const DiscoverySettings& settings) {
  if (Running()) {
    log_.Mem("Discovery already running.");
    return DiscoveryStart::AlreadyRunning;
  }
  settings_ = settings;
  // Cleared only here, so Answered() still shows the last run's addresses after that run ends.
  answered_.clear();
  answeredSet_.clear();
  pendingQueries_ = 0;
  log_.Mem("UDP Broadcast..");
  if (!udp_.Send(settings_.broadcastAddress, settings_.port, "/query?sendto=" + settings_.ownAddress)) {
    // Nothing went out, so silence proves nothing: the inventory is left as it is.
    log_.Mem("UDP Broadcast to " + settings_.broadcastAddress + " failed.");
    return DiscoveryStart::SendFailed;
  }
  const std::int64_t now = clock_.MonotonicMs();
  listenEnd_ = now + settings_.listenWindow.count();
  // hardEnd_ never precedes listenEnd_: with listenWindow 1000 and maxDuration 500 both are now +
  // 1000, so the Tick that ends listening also stops the run as out of time.
  hardEnd_ = now + std::max(settings_.maxDuration.count(), settings_.listenWindow.count());
  phase_ = Phase::Listening;
  return DiscoveryStart::Started;
}

void Discovery::OnDatagram(std::string_view senderAddress, std::string_view text) {
  if (phase_ != Phase::Listening) return;
  // The raw answer and its sender: a line of the debug view.
  log_.Debug(std::string(text.substr(0, kMaxLoggedAnswer)) + " . " + std::string(senderAddress));
  // Only senders with a well-formed dotted IPv4 address count; the answer text is only logged.
  if (!ParseDottedIPv4(senderAddress)) return;
  const std::string address(senderAddress);
  // The set rejects repeats while the vector keeps arrival order; a locker that answers twice is
  // queried once.
  if (answeredSet_.insert(address).second) answered_.push_back(address);
}

void Discovery::Tick() {
  if (phase_ == Phase::Idle) return;
  const std::int64_t now = clock_.MonotonicMs();
  // Not else-if: a Tick that comes late past both deadlines ends listening and stops the run in
  // the same call.
  if (phase_ == Phase::Listening && now >= listenEnd_) EndListening();
  if (phase_ == Phase::Querying && now >= hardEnd_) {
    log_.Mem("Discovery stopped: time limit reached.");
    lookups_.Cancel(this);
    Finish(false);
  }
}

void Discovery::EndListening() {
  listener_.RemoveUnanswered(answered_);
  log_.Mem("Found " + std::to_string(answered_.size()) + " good IP addresses:");
  phase_ = Phase::Querying;
  // With no answers, every record has just been removed and the run completes without queries.
  if (answered_.empty()) {
    Finish(true);
    return;
  }
  // Set before any Enqueue, so a lookup that finishes inside Enqueue counts down from the full
  // total rather than ending the run early.
  pendingQueries_ = answered_.size();
  // Copied: a finished query may not run into a vector that a later Start clears.
  const std::vector<std::string> addresses = answered_;
  for (const std::string& address : addresses) {
    if (phase_ != Phase::Querying) return;  // stopped from a callback
    lookups_.Enqueue(address, this, [this] { OneQueryFinished(); });
    log_.LastMem(".");
  }
}

void Discovery::OneQueryFinished() {
  // Ignores callbacks that arrive after Stop or the time limit, or once the count has reached
  // zero.
  if (phase_ != Phase::Querying || pendingQueries_ == 0) return;
  if (--pendingQueries_ == 0) Finish(true);
}

void Discovery::Stop() {
  if (!Running()) return;
  lookups_.Cancel(this);
  log_.Mem("Discovery stopped.");
  Finish(false);
}

void Discovery::Finish(bool complete) {
  // Idle is set before the listener is told, so inside DiscoveryFinished Running() is already
  // false.
  phase_ = Phase::Idle;
  pendingQueries_ = 0;
  if (complete) log_.Mem("Discovery complete.");
  listener_.DiscoveryFinished(complete);
}

// The time at which Tick next has work to do; nothing while idle.
std::optional<std::int64_t> Discovery::NextDeadlineMs() const {
  switch (phase_) {
    case Phase::Listening:
      return listenEnd_;
    case Phase::Querying:
      return hardEnd_;
    case Phase::Idle:
      break;
  }
  return std::nullopt;
}

}  // namespace brivak::manager
