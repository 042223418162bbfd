/*
 * Tests for ConnectionLimiter, built here as (total cap, per-address cap): Admit takes an address
 * and an exemption flag and returns an optional id, empty when refused, plus the ids it displaced
 * to make room. Tests admit connections, move some through phases with SetPhase, and check which
 * newcomers get in and which older connections give way.
 */
#include "proj/net/ConnectionLimiter.h"

#include <gtest/gtest.h>

namespace brivak::net {
namespace {

using Phase = ConnectionLimiter::Phase;

TEST(ConnectionLimiter, CapsPerAddressExceptForExemptOnes) {
  ConnectionLimiter limiter(10, 2);
  EXPECT_TRUE(limiter.Admit("127.0.4.1", false).id);
  EXPECT_TRUE(limiter.Admit("127.0.4.1", false).id);
  EXPECT_FALSE(limiter.Admit("127.0.4.1", false).id);
  EXPECT_TRUE(limiter.Admit("127.0.4.2", false).id);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.Admit("127.0.0.1", true).id);
  EXPECT_EQ(limiter.Count(), 8u);
  EXPECT_EQ(limiter.CountFrom("127.0.4.1"), 2u);
}

// A second Release of the same id frees nothing more: the count goes from 2 to 1, so one newcomer
// fits and the next is refused.
TEST(ConnectionLimiter, ReleaseFreesTheSlotOnce) {
  ConnectionLimiter limiter(2, 2);
  const auto a = limiter.Admit("127.0.4.1", false).id;
  ASSERT_TRUE(a);
  ASSERT_TRUE(limiter.Admit("127.0.4.1", false).id);
  EXPECT_FALSE(limiter.Admit("127.0.4.3", false).id);
  limiter.Release(*a);
  limiter.Release(*a);
  EXPECT_EQ(limiter.Count(), 1u);
  EXPECT_EQ(limiter.CountFrom("127.0.4.1"), 1u);
  EXPECT_TRUE(limiter.Admit("127.0.4.3", false).id);
  EXPECT_FALSE(limiter.Admit("127.0.4.4", false).id);
}

// When full, a non-exempt newcomer is refused, while an exempt one displaces the oldest connection
// still waiting; the count stays at 3.
TEST(ConnectionLimiter, FullServerLetsTheMachineItselfInByDisplacingTheOldestWaiting) {
  ConnectionLimiter limiter(3, 3);
  const auto busy = *limiter.Admit("127.0.4.1", false).id;
  const auto oldestWaiting = *limiter.Admit("127.0.4.2", false).id;
  const auto newerWaiting = *limiter.Admit("127.0.4.3", false).id;
  limiter.SetPhase(busy, Phase::kBusy);

  EXPECT_FALSE(limiter.Admit("127.0.4.4", false).id) << "a newcomer from elsewhere displaces nobody";
  const auto local = limiter.Admit("127.0.0.1", true);
  ASSERT_TRUE(local.id);
  EXPECT_EQ(local.displaced, (std::vector<ConnectionLimiter::Id>{oldestWaiting}));
  EXPECT_EQ(limiter.Count(), 3u);

  const auto second = limiter.Admit("127.0.0.1", true);
  ASSERT_TRUE(second.id);
  EXPECT_EQ(second.displaced, (std::vector<ConnectionLimiter::Id>{newerWaiting}));
  // Now a busy connection and two of the machine's own, still waiting for their request: the
  // oldest of these gives way to a newcomer from the machine, never to one from elsewhere.
  EXPECT_FALSE(limiter.Admit("127.0.4.5", false).id);
  const auto third = limiter.Admit("127.0.0.1", true);
  ASSERT_TRUE(third.id);
  // local is now the oldest waiting connection, so it gives way although it was admitted as
  // exempt.
  EXPECT_EQ(third.displaced, (std::vector<ConnectionLimiter::Id>{*local.id}));
  // Connections that are being answered are never displaced.
  limiter.SetPhase(*second.id, Phase::kBusy);
  limiter.SetPhase(*third.id, Phase::kBusy);
  // With all three busy, nothing can be displaced, so even an exempt newcomer is refused.
  EXPECT_FALSE(limiter.Admit("127.0.0.1", true).id);
  EXPECT_EQ(limiter.Count(), 3u);
}

// Waiting connections go before delayed ones, and among the delayed the oldest goes first.
TEST(ConnectionLimiter, DelayedRepliesGiveWayToTheMachineItselfAfterWaitingOnes) {
  ConnectionLimiter limiter(3, 3);
  const auto delayedOld = *limiter.Admit("127.0.4.1", false).id;
  const auto waiting = *limiter.Admit("127.0.4.2", false).id;
  const auto delayedNew = *limiter.Admit("127.0.4.3", false).id;
  limiter.SetPhase(delayedOld, Phase::kDelayed);
  limiter.SetPhase(delayedNew, Phase::kDelayed);
  EXPECT_FALSE(limiter.Admit("127.0.4.4", false).id);
  EXPECT_EQ(limiter.Admit("127.0.0.1", true).displaced, (std::vector<ConnectionLimiter::Id>{waiting}));
  EXPECT_EQ(limiter.Admit("127.0.0.1", true).displaced, (std::vector<ConnectionLimiter::Id>{delayedOld}));
  EXPECT_EQ(limiter.Admit("127.0.0.1", true).displaced, (std::vector<ConnectionLimiter::Id>{delayedNew}));
}

// A closing connection makes room even for a non-exempt newcomer, and even if it was admitted as
// exempt; the busy one stays.
TEST(ConnectionLimiter, AnsweredConnectionsMakeRoomForAnyNewcomer) {
  ConnectionLimiter limiter(2, 2);
  const auto a = *limiter.Admit("127.0.4.1", false).id;
  const auto b = *limiter.Admit("127.0.0.1", true).id;
  limiter.SetPhase(a, Phase::kBusy);
  limiter.SetPhase(b, Phase::kClosing);
  const auto admission = limiter.Admit("127.0.4.9", false);
  ASSERT_TRUE(admission.id);
  EXPECT_EQ(admission.displaced, (std::vector<ConnectionLimiter::Id>{b}));
}

}  // namespace
}  // namespace brivak::net
