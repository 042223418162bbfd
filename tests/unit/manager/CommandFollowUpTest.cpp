// After a command, the manager asks the locker for its status until the row shows the outcome.
#include <gtest/gtest.h>

#include "manager/core/commands/CommandFollowUp.h"

namespace brivak::manager {
namespace {

TEST(CommandFollowUpTest, WhichCommandsAreFollowedAndWhatTheyLeadTo) {
  struct Case {
    const char* command;
    Outcome outcome;
    bool query;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"lock", Outcome::Done, true, "Locked"},   {"unlock", Outcome::Done, true, "Unlocked"},
      {"changelayout", Outcome::Done, true, {}}, {"standby", Outcome::Done, true, {}},
      {"lock", Outcome::Refused, false, {}},     {"unlock", Outcome::Failed, false, {}},
      {"halt", Outcome::Failed, true, {}},       {"halt", Outcome::Refused, false, {}},
      {"readlog", Outcome::NoEffect, false, {}}, {"remotemessage", Outcome::Done, false, {}},
  };
  for (const Case& c : cases) {
    const FollowUpPlan plan = FollowUpAfter(c.command, c.outcome);
    EXPECT_EQ(plan.query, c.query) << c.command << " " << OutcomeWord(c.outcome);
    EXPECT_EQ(plan.expected, c.expected) << c.command;
  }
}

// A lock is launched on the locker a moment after its reply: the status is asked again at short
// intervals until it reads "Locked", and never more than kFollowUpQueries times in all.
TEST(CommandFollowUpTest, AsksAgainUntilTheStatusIsReachedWithinABound) {
  FollowUps followUps;
  followUps.Start("127.0.0.5", "Locked");
  EXPECT_EQ(followUps.OnReply("127.0.0.5", "Unlocked"), kFollowUpInterval);
  EXPECT_EQ(followUps.OnReply("127.0.0.9", "Unlocked"), std::nullopt);  // no follow-up there
  EXPECT_EQ(followUps.OnReply("127.0.0.5", "Locked"), std::nullopt);
  EXPECT_FALSE(followUps.Pending("127.0.0.5"));

  followUps.Start("127.0.0.5", "Locked");
  int queries = 1;  // the first, the caller's
  while (followUps.OnReply("127.0.0.5", "Unlocked")) ++queries;
  EXPECT_EQ(queries, kFollowUpQueries);

  followUps.Start("127.0.0.6", std::nullopt);  // one query, whatever it says
  EXPECT_EQ(followUps.OnReply("127.0.0.6", "Unlocked"), std::nullopt);

  followUps.Start("127.0.0.7", "Unlocked");
  followUps.OnFailed("127.0.0.7");
  EXPECT_FALSE(followUps.Pending("127.0.0.7"));
}

}  // namespace
}  // namespace brivak::manager
