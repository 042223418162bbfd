/*
 * A mutex-guarded FIFO of lock commands. Post applies the drop rules and appends, TryTake pops the
 * oldest entry, and Clear empties the queue in order. Every public member takes mutex_, while the
 * private Pending scan relies on its caller already holding it.
 */
#include "proj/core/remote/CommandQueue.h"

#include <algorithm>
#include <utility>

namespace brivak::core {

namespace {
bool MustNotBeLost(const std::string& word) {
  return word == "shutdown" || word == "terminate";
}
}  // namespace

bool CommandQueue::Post(LockCommand command) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Each remote message and each refused remote unlock (the lock counts them) is one of its own.
  const bool eachCounts = command.word == "remotemessage" ||
                          (command.word == "badpass" && command.origin == GuessOrigin::kRemote);
  // Only the newest entry is compared, so shutdown, focus, shutdown is kept whole. A post equal to
  // the last entry is dropped unless eachCounts.
  if (!pending_.empty() && !eachCounts && pending_.back() == command) return false;
  if (command.word == "badpass" && (Pending("shutdown") || Pending("terminate"))) return false;
  // Once 64 entries wait, one shutdown and one terminate can still enter, so the queue can exceed
  // kMaxPending by at most two.
  if (pending_.size() >= kMaxPending && (!MustNotBeLost(command.word) || Pending(command.word))) {
    return false;
  }
  pending_.push_back(std::move(command));
  return true;
}

std::optional<LockCommand> CommandQueue::TryTake() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (pending_.empty()) return std::nullopt;
  LockCommand command = std::move(pending_.front());
  pending_.pop_front();
  return command;
}

std::vector<LockCommand> CommandQueue::Clear() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<LockCommand> taken(std::make_move_iterator(pending_.begin()),
                                 std::make_move_iterator(pending_.end()));
  pending_.clear();
  return taken;
}

std::size_t CommandQueue::Size() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return pending_.size();
}

bool CommandQueue::EndPending() const {
  std::lock_guard lock(mutex_);
  // The private Pending is called here because std::mutex is not recursive and the lock is already
  // held.
  return Pending("shutdown") || Pending("terminate");
}

bool CommandQueue::Pending(const std::string& word) const {
  return std::any_of(pending_.begin(), pending_.end(),
                     [&word](const LockCommand& c) { return c.word == word; });
}

}  // namespace brivak::core
