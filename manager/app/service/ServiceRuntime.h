// What every part of the manager's controller shares: the io thread that runs the network work,
// the outbox through which observers are called, the log panel and the stop flag.
//
// Threads: Notify, the log writers, LogLines, Stopping and RunOnIo may be called from any thread
// (RunOnIo runs the task inline when called on the io thread). The log panel is guarded by its own
// lock; observers are called only through UiPost, in the order Notify was called, and never after
// BeginStop. StartIo, BeginStop and JoinIo belong to the controller's Start and Stop.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/LogSink.h"
#include "common/Mutex.h"
#include "manager/app/service/ManagerServiceTypes.h"
#include "manager/core/commands/LogPanel.h"
#include "platform/Clock.h"

namespace brivak::manager::app {

class ServiceRuntime final : public LogSink {
 public:
  ServiceRuntime(const platform::Clock& clock, UiPost post,
                 std::function<void(const LogChange&)> logObserver);
  ~ServiceRuntime() override;
  ServiceRuntime(const ServiceRuntime&) = delete;
  ServiceRuntime& operator=(const ServiceRuntime&) = delete;

  boost::asio::io_context& Io() { return io_; }
  const platform::Clock& Clock() const { return clock_; }

  // --- The io thread ---
  void StartIo();
  bool IoStarted() const { return ioStarted_; }
  // Runs `task` on the io thread and waits for its value; `fallback` before StartIo and once the
  // io thread is gone (nothing waits on an io thread that does not run).
  template <typename T, typename F>
  T RunOnIo(F task, T fallback);
  // Posts `task` to the io thread (dropped once the io thread is gone).
  template <typename F>
  void PostToIo(F task) {
    boost::asio::post(io_, std::move(task));
  }
  // Stops the io thread and waits for it; RunOnIo returns its fallback afterwards.
  void JoinIo();

  // --- Stopping ---
  // From now on nothing reaches the observers and Stopping() holds.
  void BeginStop();
  bool Stopping() const { return stopping_; }

  // --- Observers ---
  // Queues `call` for the observer's thread. The calls wait in one outbox, in order; a single post
  // of Drain stands for all of them, so a burst of thousands of replies and log lines wakes the
  // observer's thread once, not once per event.
  template <typename F>
  void Notify(F call);

  // --- The login ---
  // The credentials the manager's own requests carry (status queries, commands, fetches): the
  // window's login, the headless login file, or the desktop program's first administrator. Any
  // thread.
  Credentials Login() const;
  void SetLogin(Credentials login);

  // --- The log panel ---
  void AddLine(std::string_view text);
  void AddDebug(std::string_view text);  // a DebugLine: ":" + text (a request line)
  // A line of the debug view: a request sent or the raw outcome of a reply.
  void AddRequest(std::string_view text);
  void Append(std::string_view text);
  void ClearLog();
  std::vector<std::string> LogLines() const;

  // LogSink for the core state machines (io thread).
  void WriteLog(std::string_view text) override { AddLine(text); }
  void Mem(std::string_view text) override { AddLine(text); }
  void LastMem(std::string_view text) override { Append(text); }
  // The core's raw lines (requests sent, discovery answers) go to the log's debug view.
  void Debug(std::string_view text) override { AddRequest(text); }

 private:
  template <typename Change>
  void WriteLogPanel(LogChange::Kind kind, std::string_view text, Change change, bool request = false);
  void PostDrain();
  // Observer's thread: runs what the outbox holds, for a bounded time, then lets the thread do
  // other work (paint, timers) before the rest.
  void Drain();

  const platform::Clock& clock_;
  const UiPost post_;
  const std::function<void(const LogChange&)> logObserver_;
  std::atomic<bool> stopping_{false};
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);

  Mutex outboxMutex_;  // taken after logMutex_, never before
  std::deque<std::function<void()>> outbox_ BRIVAK_GUARDED_BY(outboxMutex_);
  // A Drain is posted and has not yet taken the outbox.
  bool drainPosted_ BRIVAK_GUARDED_BY(outboxMutex_) = false;

  mutable Mutex loginMutex_;
  Credentials login_ BRIVAK_GUARDED_BY(loginMutex_);
  mutable Mutex logMutex_;
  LogPanel panel_ BRIVAK_GUARDED_BY(logMutex_);

  boost::asio::io_context io_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::thread thread_;
  std::thread::id ioThreadId_;
  std::atomic<bool> ioStarted_{false};
  Mutex ioMutex_;  // guards ioGone_ and the results RunOnIo waits for
  CondVar ioCv_{ioMutex_};
  bool ioGone_ BRIVAK_GUARDED_BY(ioMutex_) = false;
};

template <typename T, typename F>
T ServiceRuntime::RunOnIo(F task, T fallback) {
  if (std::this_thread::get_id() == ioThreadId_) return task();
  struct Waiter {
    std::optional<T> result;
  };
  auto waiter = std::make_shared<Waiter>();
  {
    MutexLock lock(ioMutex_);
    if (ioGone_ || !ioStarted_) return fallback;
  }
  boost::asio::post(io_, [this, waiter, task = std::move(task)]() mutable {
    T value = task();
    MutexLock lock(ioMutex_);
    waiter->result = std::move(value);
    ioCv_.SignalAll();
  });
  MutexLock lock(ioMutex_);
  while (!waiter->result.has_value() && !ioGone_) ioCv_.Wait();
  return waiter->result ? std::move(*waiter->result) : fallback;
}

template <typename F>
void ServiceRuntime::Notify(F call) {
  if (!post_) return;
  {
    MutexLock lock(outboxMutex_);
    outbox_.emplace_back(std::move(call));
    if (drainPosted_) return;
    drainPosted_ = true;
  }
  PostDrain();
}

}  // namespace brivak::manager::app
