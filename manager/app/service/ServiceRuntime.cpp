/*
 * Runs the controller's shared plumbing: an io thread driving io_, an outbox that collects
 * observer calls and drains them on the observers' thread in batches, the guarded log panel, and
 * the login. Notify queues a call and posts a drain only when none is pending; each drain runs
 * under a time budget and reposts itself while calls remain. BeginStop clears the shared alive
 * flag, so drains that were already posted do nothing.
 */
#include "manager/app/service/ServiceRuntime.h"

namespace brivak::manager::app {

namespace {
// The longest the observers' thread runs queued observer calls before it does other work.
constexpr std::int64_t kDrainBudgetMs = 10;
}  // namespace

ServiceRuntime::ServiceRuntime(const platform::Clock& clock, UiPost post,
                               std::function<void(const LogChange&)> logObserver)
    : clock_(clock), post_(std::move(post)), logObserver_(std::move(logObserver)) {}

ServiceRuntime::~ServiceRuntime() {
  // BeginStop comes first so any drain still queued becomes a no-op before the io thread is
  // joined.
  BeginStop();
  JoinIo();
}

void ServiceRuntime::StartIo() {
  // The work guard keeps io_.run from returning while no tasks are queued.
  work_.emplace(boost::asio::make_work_guard(io_));
  thread_ = std::thread([this] { io_.run(); });
  // RunOnIo compares against this id to run a task inline when it is already on the io thread.
  ioThreadId_ = thread_.get_id();
  ioStarted_ = true;
}

void ServiceRuntime::JoinIo() {
  if (thread_.joinable()) {
    // Releasing the guard and stopping io_ makes run return; posted tasks that have not run yet
    // are not run.
    work_.reset();
    io_.stop();
    thread_.join();
  }
  MutexLock lock(ioMutex_);
  // Set even when no thread was started, so any RunOnIo caller waiting on the condition variable
  // wakes and returns its fallback.
  ioGone_ = true;
  ioCv_.SignalAll();
}

void ServiceRuntime::BeginStop() {
  stopping_ = true;
  // Posted drains hold their own copy of this shared flag, so they can check it as long as they
  // hold it.
  alive_->store(false);
}

void ServiceRuntime::PostDrain() {
  post_([this, flag = alive_] {
    if (flag->load()) Drain();
  });
}

void ServiceRuntime::Drain() {
  std::deque<std::function<void()>> batch;
  {
    MutexLock lock(outboxMutex_);
    // The whole outbox is taken under the lock, so the calls run without it and a call that uses
    // Notify cannot deadlock.
    batch.swap(outbox_);
  }
  const std::int64_t until = clock_.MonotonicMs() + kDrainBudgetMs;
  std::size_t ran = 0;
  while (!batch.empty()) {
    if (!alive_->load()) return;
    std::function<void()> call = std::move(batch.front());
    batch.pop_front();
    call();
    // The clock is read only every 64 calls: with 200 queued calls it is checked after 64, 128 and
    // 192, and if the budget has passed at 128, the remaining 72 wait for the next drain.
    if (++ran % 64 == 0 && !batch.empty() && clock_.MonotonicMs() >= until) break;
  }
  {
    MutexLock lock(outboxMutex_);
    if (!batch.empty()) {
      // What was left runs before what came meanwhile.
      for (auto& later : outbox_) batch.push_back(std::move(later));
      outbox_.swap(batch);
    }
    if (outbox_.empty()) {
      // Cleared under the same lock Notify checks, so a call queued after this posts a fresh
      // drain.
      drainPosted_ = false;
      return;
    }
  }
  // A repost instead of a loop lets the observers' thread do other work between batches.
  PostDrain();
}

template <typename Change>
void ServiceRuntime::WriteLogPanel(LogChange::Kind kind, std::string_view text, Change change, bool request) {
  LogChange what{kind, std::string(text), request};
  MutexLock lock(logMutex_);
  const int before = panel_.Overflows();
  change(panel_);
  // When the panel overflowed during this change, observers get Cleared instead of the line.
  if (panel_.Overflows() != before) what = LogChange{LogChange::Kind::Cleared, {}};
  // Queued under the lock, so observers see the changes in the panel's order.
  if (logObserver_) Notify([obs = logObserver_, what] { obs(what); });
}

void ServiceRuntime::AddLine(std::string_view text) {
  WriteLogPanel(LogChange::Kind::Line, text, [&](LogPanel& p) { p.AddToLog(text); });
}

void ServiceRuntime::AddDebug(std::string_view text) {
  WriteLogPanel(
      LogChange::Kind::Line, ":" + std::string(text), [&](LogPanel& p) { p.DebugLine(text); }, true);
}

void ServiceRuntime::AddRequest(std::string_view text) {
  WriteLogPanel(
      LogChange::Kind::Line, text, [&](LogPanel& p) { p.AddToLog(text); }, true);
}

void ServiceRuntime::Append(std::string_view text) {
  WriteLogPanel(LogChange::Kind::Append, text, [&](LogPanel& p) { p.AppendToLastLogLine(text); });
}

void ServiceRuntime::ClearLog() {
  MutexLock lock(logMutex_);
  panel_.Clear();
  if (logObserver_) Notify([obs = logObserver_] { obs(LogChange{LogChange::Kind::Cleared, {}}); });
}

std::vector<std::string> ServiceRuntime::LogLines() const {
  MutexLock lock(logMutex_);
  return panel_.Lines();
}

Credentials ServiceRuntime::Login() const {
  MutexLock lock(loginMutex_);
  return login_;
}

void ServiceRuntime::SetLogin(Credentials login) {
  MutexLock lock(loginMutex_);
  login_ = std::move(login);
}

}  // namespace brivak::manager::app
