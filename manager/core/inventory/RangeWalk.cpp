/*
 * Runs one walk over an inclusive IPv4 range, handing addresses to the shared StatusLookups queue.
 * Start checks the bounds and the size, builds the plan lines, resets the counters and calls Pump.
 * Pump enqueues addresses while there is room and the pace has passed. Each query's completion
 * reaches OneQueryFinished, which either ends the walk or pumps again. Tick lets an outside timer
 * resume pumping at NextDeadlineMs. Stop and the destructor cancel this walk's queries by their
 * owner key `this`.
 */
#include "manager/core/inventory/RangeWalk.h"

#include <algorithm>

#include "common/Stools.h"
#include "manager/core/inventory/Ipv4Text.h"

namespace brivak::manager {

RangeWalk::RangeWalk(StatusLookups& lookups, const platform::Clock& clock, LogSink& log,
                     std::function<void()> finished)
    : lookups_(lookups), clock_(clock), log_(log), finished_(std::move(finished)) {}

// Cancelling by `this` drops queued jobs whose callbacks capture this object, so none of them runs
// after destruction.
RangeWalk::~RangeWalk() {
  lookups_.Cancel(this);
}

RangeWalkStart RangeWalk::Start(const RangeWalkSettings& settings) {
  RangeWalkStart result;
  if (running_) {
    result.error = "A scan is already running.";
    return result;
  }
  const std::optional<std::uint32_t> first = ParseDottedIPv4(settings.startAddress);
  if (!first) {
    result.error = "Starting IP is not valid.";
    return result;
  }
  const std::optional<std::uint32_t> last = ParseDottedIPv4(settings.endAddress);
  if (!last) {
    result.error = "Ending IP is not valid.";
    return result;
  }
  const std::uint64_t count = *last >= *first ? std::uint64_t{*last} - *first + 1 : 0;
  if (count > settings.maxAddresses) {
    result.error = "The range holds " + std::to_string(count) + " addresses; at most " +
                   std::to_string(settings.maxAddresses) + " can be scanned at once.";
    return result;
  }
  settings_ = settings;
  result.planLines.push_back(std::to_string(*first));
  result.planLines.push_back(std::to_string(*last));
  result.planLines.push_back("Will Scan:");
  for (std::uint64_t a = *first; a < std::uint64_t{*first} + count; ++a) {
    result.planLines.push_back(FormatIPv4(static_cast<std::uint32_t>(a)));
  }
  next_ = *first;
  end_ = *last;
  total_ = count;
  startMs_ = clock_.MonotonicMs();
  startedCount_ = 0;
  outstanding_ = 0;
  lastStartMs_.reset();
  result.started = true;
  running_ = true;
  // An empty range reports started and finishes at once, with no query queued.
  if (count == 0) {
    running_ = false;
    if (finished_) finished_();
    return result;
  }
  Pump();
  return result;
}

void RangeWalk::Tick() {
  Pump();
}

void RangeWalk::Pump() {
  // pumping_ blocks re-entry. Enqueue can call a job's finished callback synchronously when
  // building its request fails, and that callback reaches OneQueryFinished and then Pump again.
  if (!running_ || pumping_) return;
  pumping_ = true;
  // Queued() is counted too, so the walk does not stack jobs behind the queries of other
  // StatusLookups users.
  while (running_ && next_ <= end_ && lookups_.InFlight() + lookups_.Queued() < lookups_.Capacity()) {
    const std::int64_t now = clock_.MonotonicMs();
    // With a 10 ms pace, a start at t=100 blocks the next start until t=110, and Tick resumes the
    // loop then. The first query of a walk has no lastStartMs_ and starts at once.
    if (lastStartMs_ && now - *lastStartMs_ < settings_.pace.count()) break;
    lastStartMs_ = now;
    const std::string address = FormatIPv4(static_cast<std::uint32_t>(next_));
    // The counters move before Enqueue because a synchronous completion must find this query
    // already counted in outstanding_, and next_ already advanced.
    ++next_;
    ++startedCount_;
    ++outstanding_;
    log_.Mem("IP Loc Lookup: " + address);
    lookups_.Enqueue(address, this, [this] { OneQueryFinished(); });
  }
  pumping_ = false;
}

void RangeWalk::OneQueryFinished() {
  if (!running_) return;
  --outstanding_;
  // The walk ends only when every address has been handed out and none is outstanding.
  if (next_ > end_ && outstanding_ == 0) {
    running_ = false;
    log_.Mem("Range scan complete.");
    if (finished_) finished_();
    return;
  }
  Pump();
}

void RangeWalk::Stop() {
  if (!running_) return;
  running_ = false;
  lookups_.Cancel(this);
  log_.Mem("Range scan stopped.");
}

// handled is started minus outstanding. msLeft is the larger of the unstarted count times the pace
// and the observed rate applied to what is left. Example: total 65536, started 1020, handled 1000,
// 20000 ms elapsed: paced = 64516*10 = 645160, byRate = 20*64536 = 1290720, so msLeft = 1290720.
WalkProgress RangeWalk::Progress() const {
  WalkProgress p;
  p.running = running_;
  p.total = total_;
  p.started = startedCount_;
  p.inFlight = outstanding_;
  p.handled = startedCount_ - outstanding_;
  if (!running_) return p;
  const std::uint64_t left = total_ - p.handled;
  const std::int64_t paced = static_cast<std::int64_t>(total_ - startedCount_) * settings_.pace.count();
  std::int64_t byRate = 0;
  if (p.handled > 0) {
    const std::int64_t elapsed = clock_.MonotonicMs() - startMs_;
    byRate = static_cast<std::int64_t>(static_cast<double>(elapsed) / static_cast<double>(p.handled) *
                                       static_cast<double>(left));
  }
  p.msLeft = std::max(paced, byRate);
  return p;
}

std::string WalkProgressText(const WalkProgress& p) {
  std::string text = "Scanned " + std::to_string(p.handled) + " of " + std::to_string(p.total) +
                     " addresses, " + std::to_string(p.inFlight) + " in flight";
  // msLeft is cut to whole seconds, and the time left is shown only while running.
  if (p.running) text += ", about " + SecondsToTimeStr(p.msLeft / 1000) + " left";
  return text + ".";
}

// The earlier of the lookups' next abandon time and the time the pace allows the next start. The
// paced time counts only while addresses remain and one has already started.
std::optional<std::int64_t> RangeWalk::NextDeadlineMs() const {
  std::optional<std::int64_t> next = lookups_.NextDeadlineMs();
  if (running_ && next_ <= end_ && lastStartMs_) {
    const std::int64_t paced = *lastStartMs_ + settings_.pace.count();
    if (!next || paced < *next) next = paced;
  }
  return next;
}

}  // namespace brivak::manager
