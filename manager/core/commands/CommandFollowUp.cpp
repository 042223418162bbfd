/*
 * Decides which commands are followed by a status query, and tracks for each address how many more
 * queries its follow-up may make and which status ends it.
 */
#include "manager/core/commands/CommandFollowUp.h"

namespace brivak::manager {

FollowUpPlan FollowUpAfter(std::string_view command, Outcome outcome) {
  FollowUpPlan plan;
  if (command == "halt") {
    // halt is followed by a query for every outcome except Refused, including a failure.
    plan.query = outcome != Outcome::Refused;  // a locker that ended does not answer: say so
    return plan;
  }
  if (outcome != Outcome::Done) return plan;
  if (command == "lock") {
    plan.query = true;
    plan.expected = "Locked";
  } else if (command == "unlock") {
    plan.query = true;
    plan.expected = "Unlocked";
  } else if (command == "changelayout" || command == "standby" || command == "hibernate" ||
             command == "runupdatescript") {
    plan.query = true;
  }
  return plan;
}

void FollowUps::Start(const std::string& address, std::optional<std::string> expected) {
  // Restarting an address replaces its entry. The count is kFollowUpQueries - 1 because the caller
  // makes the first query: with 25 this allows 24 more, 200 ms apart, for 25 in all.
  pending_[address] = Pending_{std::move(expected), kFollowUpQueries - 1};
}

std::optional<std::chrono::milliseconds> FollowUps::OnReply(const std::string& address,
                                                            std::string_view status) {
  const auto it = pending_.find(address);
  if (it == pending_.end()) return std::nullopt;
  // A follow-up with no expected status ends at its first reply.
  if (!it->second.expected || status == *it->second.expected || it->second.queriesLeft <= 0) {
    pending_.erase(it);
    return std::nullopt;
  }
  --it->second.queriesLeft;
  return kFollowUpInterval;
}

}  // namespace brivak::manager
