/*
 * Runs locker status queries under one in-flight limit shared by all owners. Enqueue appends a job
 * and calls Pump, which moves jobs in FIFO order into running_ under fresh ids and starts them on
 * HttpLookup. OnLookupDone and Tick take a job out of running_, Handle reports it to the sink and
 * to its finished callback, and Pump refills the freed slot. Cancel and CancelAll remove jobs
 * without calling their callbacks, and Cancel matches the owner pointer so each client drops only
 * its own jobs.
 */
#include "manager/core/inventory/StatusLookups.h"

#include <vector>

namespace brivak::manager {

namespace {
// Added to connect plus read time-out: with the defaults, a lookup is abandoned 2000 + 4000 + 1000
// = 7000 ms after it started.
constexpr std::int64_t kAbandonGraceMs = 1000;
}

StatusLookups::StatusLookups(HttpLookup& http, const platform::Clock& clock, StatusReplySink& sink,
                             LogSink& log, std::size_t maxInFlight)
    : http_(http), clock_(clock), sink_(sink), log_(log), maxInFlight_(maxInFlight == 0 ? 1 : maxInFlight) {}

StatusLookups::~StatusLookups() {
  CancelAll();
}

void StatusLookups::Enqueue(const std::string& address, const void* owner, std::function<void()> finished) {
  queue_.push_back(Job{address, owner, std::move(finished), 0});
  Pump();
}

void StatusLookups::Pump() {
  if (pumping_) return;  // HttpLookup::Start never re-enters, but a sink or callback might
  pumping_ = true;
  while (running_.size() < maxInFlight_ && !queue_.empty()) {
    Job job = std::move(queue_.front());
    queue_.pop_front();
    const CommandCall call = QueryCommand();
    HttpLookupRequest request;
    // When building the request throws std::invalid_argument, the job never enters running_. It
    // ends with a log line and its finished callback, without a sink call, and the loop goes on to
    // the next queued job.
    try {
      request.host = job.address;
      request.port = port_;
      request.target = MakeCommandTarget(call, credentials_);
      request.keyTarget = MakeCommandTarget(call, Credentials{});
      log_.Debug("GET " + MakeSafeURL(job.address, call, credentials_));  // the request: debug view
    } catch (const std::invalid_argument& e) {
      log_.Mem(std::string(e.what()) + " (" + job.address + ")");
      if (job.finished) job.finished();
      continue;
    }
    request.connectTimeout = timeouts_.connect;
    request.readTimeout = timeouts_.read;
    job.deadline =
        clock_.MonotonicMs() + timeouts_.connect.count() + timeouts_.read.count() + kAbandonGraceMs;
    // Ids start at 1 and only grow, so a late result for a cancelled or abandoned id finds nothing
    // in running_.
    const std::uint64_t id = nextId_++;
    running_.emplace(id, std::move(job));
    http_.Start(id, request);
  }
  pumping_ = false;
}

void StatusLookups::OnLookupDone(std::uint64_t id, const HttpLookupResult& result) {
  auto it = running_.find(id);
  if (it == running_.end()) return;
  // The job is moved out and erased before Handle, so callbacks that enqueue or cancel see the
  // slot already free.
  Job job = std::move(it->second);
  running_.erase(it);
  Handle(std::move(job), result);
  Pump();
}

void StatusLookups::Handle(Job job, const HttpLookupResult& result) {
  const std::string& ip = job.address;
  // StatusReply is reached only through Ok, status 200 and a body containing "<comput". Every
  // other path ends at StatusFailed, and finished runs once on either path.
  switch (result.outcome) {
    case HttpLookupResult::Outcome::ConnectTimeout:
      log_.Mem("Connection timed out (" + ip + ")");
      break;
    case HttpLookupResult::Outcome::ReadTimeout:
    case HttpLookupResult::Outcome::Failed:
      log_.Mem((result.error.empty() ? std::string("Request failed") : result.error) + " (" + ip + ")");
      break;
    case HttpLookupResult::Outcome::Ok:
      if (result.status != 200) {
        // An HTTP error status is a failure, like a refused connection.
        log_.Mem("HTTP error " + std::to_string(result.status) + " (" + ip + ")");
      } else if (result.body.find("<comput") == std::string::npos) {
        log_.Mem("IP address " + ip + " sent a strange response:");
        log_.Mem(result.body);
      } else {
        sink_.StatusReply(ip, result.body);
        if (job.finished) job.finished();
        return;
      }
      break;
  }
  sink_.StatusFailed(ip);
  if (job.finished) job.finished();
}

void StatusLookups::Tick() {
  const std::int64_t now = clock_.MonotonicMs();
  // Expired ids are collected first because OnLookupDone erases from running_ during the walk over
  // it.
  std::vector<std::uint64_t> expired;
  for (const auto& [id, job] : running_) {
    if (now >= job.deadline) expired.push_back(id);
  }
  for (std::uint64_t id : expired) {
    // Cancelled first, so a later result for this id is ignored by OnLookupDone.
    http_.Cancel(id);
    HttpLookupResult timedOut;
    timedOut.outcome = HttpLookupResult::Outcome::ReadTimeout;
    timedOut.error = "Read timed out";
    // The abandoned lookup is logged as "Read timed out (ip)" and reported through StatusFailed.
    OnLookupDone(id, timedOut);
  }
  Pump();
}

void StatusLookups::Cancel(const void* owner) {
  std::erase_if(queue_, [owner](const Job& job) { return job.owner == owner; });
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->second.owner == owner) {
      http_.Cancel(it->first);
      // Erased without calling finished, so the owner's own counters are not told.
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
  // Removing this owner's jobs may free slots for other owners' queued jobs.
  Pump();
}

void StatusLookups::CancelAll() {
  queue_.clear();
  for (const auto& entry : running_) http_.Cancel(entry.first);
  running_.clear();
}

// Only running jobs have deadlines; with none running the result is nullopt, even if jobs are
// queued.
std::optional<std::int64_t> StatusLookups::NextDeadlineMs() const {
  std::optional<std::int64_t> next;
  for (const auto& entry : running_) {
    if (!next || entry.second.deadline < *next) next = entry.second.deadline;
  }
  return next;
}

}  // namespace brivak::manager
