/*
 * Drives WatchdogState, which takes events (a locker connecting, a line it sends, its going away,
 * a timer tick, a foreign window rising above) and returns the actions the caller must carry out.
 * No windows or processes are needed. Idle has no lock, and Covering keeps the covers mapped
 * beneath a live lock. In Holding the owner left while locked or handed over: the covers are
 * raised, input is grabbed and the locker is restarted until a new one locks and reports held.
 */
#include "proj/core/hardening/WatchdogState.h"

#include <gtest/gtest.h>

namespace brivak::core {
namespace {

using Kind = WatchdogAction::Kind;
using Phase = WatchdogState::Phase;

// The kinds of `actions` without the log lines, replies as "reply <text>".
std::vector<std::string> Effects(const std::vector<WatchdogAction>& actions) {
  // Log actions are left out so the lists hold only what changes the screen, the input or the
  // process.
  std::vector<std::string> out;
  for (const auto& a : actions) {
    switch (a.kind) {
      case Kind::MapCovers: out.push_back("map"); break;
      case Kind::RaiseCovers: out.push_back("raise"); break;
      case Kind::UnmapCovers: out.push_back("unmap"); break;
      case Kind::TakeGrabs: out.push_back("grab"); break;
      case Kind::ReleaseGrabs: out.push_back("ungrab"); break;
      case Kind::Reply: out.push_back("reply " + a.text); break;
      case Kind::StartLocker: out.push_back("start"); break;
      case Kind::Exit: out.push_back("exit"); break;
      case Kind::Log: break;
    }
  }
  return out;
}

using V = std::vector<std::string>;

TEST(WatchdogStateTest, ANormalLockMapsBeneathAndUnmapsAtItsEndThenTheLastLockerLeaves) {
  WatchdogState state;
  state.OnConnected(3);
  // A lock maps the covers beneath the lock screen and tells the locker they are up; the owner's
  // unlock takes them down.
  EXPECT_EQ(Effects(state.OnLine(3, "lock", 0)), (V{"map", "reply covered"}));
  EXPECT_EQ(state.CurrentPhase(), Phase::Covering);
  EXPECT_EQ(Effects(state.OnLine(3, "held", 5)), (V{"reply ok"})) << "no grabs were held";
  EXPECT_EQ(Effects(state.OnLine(3, "unlock", 9)), (V{"unmap"}));
  EXPECT_EQ(state.CurrentPhase(), Phase::Idle);
  EXPECT_EQ(Effects(state.OnGone(3, 10)), (V{"exit"})) << "a lock that ended normally never triggers it";
}

TEST(WatchdogStateTest, ALockerGoneWhileLockedIsCoveredHeldAndStartedAgainUntilTheNewLockHolds) {
  // 60000 is the wait after a hand-over and 20000 the time between restarts, as the deadlines
  // below show.
  WatchdogState state(60000, 20000);
  state.OnConnected(3);
  state.OnLine(3, "lock", 0);
  // Losing the owner while locked raises the covers, grabs the input and starts a locker, in that
  // order.
  EXPECT_EQ(Effects(state.OnGone(3, 100)), (V{"raise", "grab", "start"}));
  EXPECT_EQ(state.CurrentPhase(), Phase::Holding);
  // The new start locks: the covers are up already; its "held" hands the input back.
  state.OnConnected(4);
  EXPECT_EQ(Effects(state.OnLine(4, "lock", 900)), (V{"reply covered"}));
  EXPECT_EQ(state.CurrentPhase(), Phase::Holding);
  // Held from the new owner releases the grabs and returns to Covering, where no deadline is set,
  // so later ticks start nothing.
  EXPECT_EQ(Effects(state.OnLine(4, "held", 1200)), (V{"ungrab", "reply released"}));
  EXPECT_EQ(state.CurrentPhase(), Phase::Covering);
  EXPECT_EQ(state.NextDeadline(), std::nullopt);
  EXPECT_TRUE(Effects(state.OnTick(60000)).empty());
  // It in turn crashes: the same again.
  EXPECT_EQ(Effects(state.OnGone(4, 70000)), (V{"raise", "grab", "start"}));
}

TEST(WatchdogStateTest, ARestartThatDoesNotLockIsFollowedByAnotherAfterTheRetryTime) {
  WatchdogState state(60000, 20000);
  state.OnConnected(3);
  state.OnLine(3, "lock", 0);
  state.OnGone(3, 100);
  // The retry deadline is the loss time plus the retry time: 100 + 20000 = 20100. A tick one unit
  // early does nothing, and each start sets the next deadline 20000 later.
  EXPECT_EQ(state.NextDeadline(), 20100);
  EXPECT_TRUE(Effects(state.OnTick(20099)).empty());
  EXPECT_EQ(Effects(state.OnTick(20100)), (V{"start"}));
  EXPECT_EQ(state.NextDeadline(), 40100);
  // A restarted locker that ends before locking changes nothing: the lock is still held.
  state.OnConnected(5);
  EXPECT_TRUE(Effects(state.OnGone(5, 20500)).empty());
  EXPECT_EQ(state.CurrentPhase(), Phase::Holding);
}

TEST(WatchdogStateTest, AHandOverHoldsAndStartsTheLockerOnlyWhenNoneLockedWithinTheWait) {
  WatchdogState state(60000, 20000);
  state.OnConnected(3);
  state.OnLine(3, "lock", 0);
  // A hand-over covers and grabs at once but starts nothing; the start waits until 1000 + 60000 =
  // 61000.
  EXPECT_EQ(Effects(state.OnLine(3, "handover", 1000)), (V{"raise", "grab"}));
  EXPECT_TRUE(Effects(state.OnGone(3, 1010)).empty()) << "the stopped locker's end is expected";
  EXPECT_TRUE(Effects(state.OnTick(60999)).empty());
  EXPECT_EQ(Effects(state.OnTick(61000)), (V{"start"}));
}

TEST(WatchdogStateTest, WhileHoldingAForeignWindowIsCoveredAgainUntilANewLockerLocks) {
  WatchdogState state(60000, 20000);
  state.OnConnected(3);
  state.OnLine(3, "lock", 0);
  EXPECT_TRUE(Effects(state.OnWindowAbove()).empty()) << "beneath a live lock the covers stay beneath";
  state.OnLine(3, "handover", 1000);
  state.OnGone(3, 1010);
  // Once holding, each foreign window re-raises the covers, even after a new locker connects,
  // until that locker locks.
  EXPECT_EQ(Effects(state.OnWindowAbove()), (V{"raise"}));
  state.OnConnected(4);
  EXPECT_EQ(Effects(state.OnWindowAbove()), (V{"raise"})) << "connected, not locked yet";
  state.OnLine(4, "lock", 2000);
  EXPECT_TRUE(Effects(state.OnWindowAbove()).empty()) << "the new lock screen maps above the covers";
  state.OnLine(4, "held", 2100);
  EXPECT_TRUE(Effects(state.OnWindowAbove()).empty());
  state.OnLine(4, "unlock", 3000);
  EXPECT_TRUE(Effects(state.OnWindowAbove()).empty());
}

TEST(WatchdogStateTest, OnlyTheLockerThatHoldsTheLockEndsOrHandsItOver) {
  WatchdogState state;
  state.OnConnected(3);
  state.OnConnected(4);
  state.OnLine(3, "lock", 0);
  // Lines from a connection other than the owner are refused (lock, held) or ignored (unlock,
  // handover), and its going away changes nothing.
  EXPECT_EQ(Effects(state.OnLine(4, "lock", 1)), (V{"reply refused"})) << "nobody takes a live lock over";
  EXPECT_EQ(Effects(state.OnLine(4, "held", 1)), (V{"reply refused"}));
  EXPECT_EQ(state.Owner(), 3);
  EXPECT_TRUE(Effects(state.OnLine(4, "unlock", 1)).empty());
  EXPECT_TRUE(Effects(state.OnLine(4, "handover", 2)).empty());
  EXPECT_TRUE(Effects(state.OnGone(4, 3)).empty());
  EXPECT_EQ(state.CurrentPhase(), Phase::Covering);
  // While holding, nobody unlocks without locking first.
  state.OnGone(3, 4);
  state.OnConnected(6);
  // While holding, an unlock without a lock is ignored, as is an unknown line such as "what".
  EXPECT_TRUE(Effects(state.OnLine(6, "unlock", 5)).empty());
  EXPECT_EQ(state.CurrentPhase(), Phase::Holding);
  EXPECT_TRUE(Effects(state.OnLine(6, "what", 6)).empty());
}

TEST(WatchdogStateTest, ACrashWhileUnlockedEndsTheWatchdogWithoutAStart) {
  WatchdogState state;
  state.OnConnected(3);
  state.OnLine(3, "lock", 0);
  state.OnLine(3, "unlock", 1);
  // Unlocked and then gone gives only exit: no covers, no grab and no restart.
  EXPECT_EQ(Effects(state.OnGone(3, 2)), (V{"exit"}));
}

}  // namespace
}  // namespace brivak::core
