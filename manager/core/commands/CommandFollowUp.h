// After a command has taken effect on a locker, its row shows the outcome at once instead of at
// the next refresh: the manager asks the locker for its status as soon as the command ran, and,
// for a command whose state change the locker carries out a moment later (a lock is launched by a
// timer on the locker), again at short intervals until the status is the one the command leads
// to, a bounded number of times.
//
// Thread-safety: FollowUpAfter is pure. FollowUps is not thread-safe; it lives on the thread that
// owns the manager's status queries.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "manager/core/commands/CommandOutcome.h"

namespace brivak::manager {

inline constexpr std::chrono::milliseconds kFollowUpInterval{200};
inline constexpr int kFollowUpQueries = 25;  // 5 s of follow-up queries at most

struct FollowUpPlan {
  bool query = false;                   // ask the locker for its status now
  std::optional<std::string> expected;  // ask again until "<status>" is this
};

// What to do once `command` ended with `outcome` on a locker: nothing unless it was done (or,
// for "halt", which ends the locker, whatever its reply); "lock" expects "Locked", "unlock"
// "Unlocked"; the other commands that change what the row shows ("changelayout", "standby",
// "hibernate", "runupdatescript", "halt") are followed by one query.
FollowUpPlan FollowUpAfter(std::string_view command, Outcome outcome);

// The follow-ups under way, by address.
class FollowUps {
 public:
  // Starts (or restarts) the follow-up of `address`; its first query is the caller's.
  void Start(const std::string& address, std::optional<std::string> expected);
  // A status reply of `address` with `status` arrived: the delay before the next query, or
  // nullopt when the follow-up has ended (status reached, no status expected, queries used up, or
  // none under way).
  std::optional<std::chrono::milliseconds> OnReply(const std::string& address, std::string_view status);
  // The status query of `address` failed: the follow-up ends (the row says not answering).
  void OnFailed(const std::string& address) { pending_.erase(address); }
  bool Pending(const std::string& address) const { return pending_.count(address) != 0; }
  void Clear() { pending_.clear(); }

 private:
  struct Pending_ {
    std::optional<std::string> expected;
    int queriesLeft = 0;
  };
  std::map<std::string, Pending_> pending_;
};

}  // namespace brivak::manager
