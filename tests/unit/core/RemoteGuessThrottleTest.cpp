/*
 * Tests GuessThrottle, which counts failed logins per address-and-user key and returns the hold
 * for the next attempt. After three free failures the hold is 250 ms, doubling up to a cap: 30 s,
 * or 3 s for the keyboard key and loopback. A success clears only its own key, a quiet key is
 * forgotten, and a full table evicts its stalest key. Time comes from a FakeClock advanced by hand
 * in milliseconds.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/fake/FakeClock.h"
#include "proj/core/remote/GuessThrottle.h"

namespace brivak::core {
namespace {

using std::chrono::milliseconds;

class RemoteGuessThrottleTest : public ::testing::Test {
 protected:
  platform::FakeClock clock_;
  GuessThrottle throttle_{clock_};
};

TEST_F(RemoteGuessThrottleTest, DelayGrowsAfterThreeFreeFailuresUpToTheCap) {
  std::vector<long long> delays;
  for (int i = 0; i < 14; ++i) delays.push_back(throttle_.RecordFailure("203.0.113.7", "admin").count());
  // The fourth failure gets 250 and each later one doubles; 16000 doubled would be 32000, so it is
  // clamped to 30000.
  EXPECT_EQ(delays, (std::vector<long long>{0, 0, 0, 250, 500, 1000, 2000, 4000, 8000, 16000, 30000, 30000,
                                            30000, 30000}));
}

TEST_F(RemoteGuessThrottleTest, AddressesAreCountedApart) {
  for (int i = 0; i < 5; ++i) throttle_.RecordFailure("203.0.113.7", "admin");
  EXPECT_EQ(throttle_.RecordFailure("203.0.113.8", "admin"), milliseconds(0));
  // This is the sixth failure for the first address, so it gets 1000; the other address's failure
  // did not add to it.
  EXPECT_EQ(throttle_.RecordFailure("203.0.113.7", "admin"), milliseconds(1000));
}

TEST_F(RemoteGuessThrottleTest, SuccessResets) {
  for (int i = 0; i < 6; ++i) throttle_.RecordFailure("203.0.113.7", "admin");
  throttle_.RecordSuccess("203.0.113.7", "admin");
  EXPECT_EQ(throttle_.RecordFailure("203.0.113.7", "admin"), milliseconds(0));
  // The one entry is the key recreated by the failure after the success.
  EXPECT_EQ(throttle_.Size(), 1u);
}

// The key is the address and the user together: an Unlock account's good logins leave the delay on
// guesses at the administrator where it is.
TEST_F(RemoteGuessThrottleTest, SuccessClearsOnlyItsOwnKey) {
  for (int i = 0; i < 5; ++i) throttle_.RecordFailure("203.0.113.7", "administrator");
  throttle_.RecordSuccess("203.0.113.7", "unlocker");
  // Users compare ignoring case, so this sixth failure gets 1000.
  EXPECT_EQ(throttle_.RecordFailure("203.0.113.7", "Administrator"), milliseconds(1000));  // case ignored
  EXPECT_EQ(throttle_.RecordFailure("203.0.113.7", "unlocker"), milliseconds(0));
  // The same user at another address is a new key.
  EXPECT_EQ(throttle_.RecordFailure("203.0.113.8", "administrator"), milliseconds(0));
  throttle_.RecordSuccess("203.0.113.7", "ADMINISTRATOR");
  EXPECT_EQ(throttle_.RecordFailure("203.0.113.7", "administrator"), milliseconds(0));
}

TEST_F(RemoteGuessThrottleTest, RemainingIsWhatIsLeftOfTheHold) {
  for (int i = 0; i < 3; ++i) throttle_.RecordFailure(GuessThrottle::kKeyboard, "administrator");
  EXPECT_EQ(throttle_.Remaining(GuessThrottle::kKeyboard, "administrator"), milliseconds(0));
  EXPECT_EQ(throttle_.RecordFailure(GuessThrottle::kKeyboard, "administrator"), milliseconds(250));
  clock_.Advance(100);
  // Remaining counts down from the returned hold by clock time: 250 - 100 = 150. It is zero when
  // the hold has run out or the key has none.
  EXPECT_EQ(throttle_.Remaining(GuessThrottle::kKeyboard, "administrator"), milliseconds(150));
  EXPECT_EQ(throttle_.Remaining(GuessThrottle::kKeyboard, "bob"), milliseconds(0));
  clock_.Advance(150);
  EXPECT_EQ(throttle_.Remaining(GuessThrottle::kKeyboard, "administrator"), milliseconds(0));
}

TEST_F(RemoteGuessThrottleTest, TheKeyboardWaitsAtMostThreeSeconds) {
  milliseconds last{0};
  for (int i = 0; i < 20; ++i) last = throttle_.RecordFailure(GuessThrottle::kKeyboard, "administrator");
  EXPECT_EQ(last, milliseconds(3000));
  // WaitSeconds rounds up to whole seconds: 3000 ms gives 3, 1 ms gives 1, 0 gives 0.
  EXPECT_EQ(WaitSeconds(throttle_.Remaining(GuessThrottle::kKeyboard, "administrator")), 3);
  EXPECT_EQ(WaitSeconds(milliseconds(1)), 1);
  EXPECT_EQ(WaitSeconds(milliseconds(0)), 0);
}

TEST_F(RemoteGuessThrottleTest, QuietAddressExpires) {
  for (int i = 0; i < 8; ++i) throttle_.RecordFailure("203.0.113.7", "admin");
  clock_.Advance(14 * 60 * 1000);
  EXPECT_EQ(throttle_.RecordFailure("203.0.113.7", "admin"),
            milliseconds(8000));  // the 9th: still remembered
  // The key's last failure is now 15 minutes old, so it is forgotten and the next failure counts
  // as the first. The limit lies between 14 and 15 minutes of quiet.
  clock_.Advance(15 * 60 * 1000);
  EXPECT_EQ(throttle_.RecordFailure("203.0.113.7", "admin"), milliseconds(0));
}

TEST_F(RemoteGuessThrottleTest, LoopbackIsNeverHeldBackLongerThanThreeSeconds) {
  // The whole 127 range and the IPv6 loopback spelling get the 3 s cap.
  for (const char* loopback : {"127.0.0.1", "127.0.0.2", "0:0:0:0:0:0:0:1"}) {
    milliseconds last{0};
    for (int i = 0; i < 20; ++i) last = throttle_.RecordFailure(loopback, "admin");
    EXPECT_EQ(last, milliseconds(3000)) << loopback;
  }
}

TEST_F(RemoteGuessThrottleTest, TableIsBoundedAndEvictsTheStalest) {
  GuessThrottle small(clock_, GuessThrottle::Options{.maxEntries = 3});
  for (int i = 0; i < 5; ++i) small.RecordFailure("203.0.113.1", "admin");
  clock_.Advance(10);
  small.RecordFailure("203.0.113.2", "admin");
  clock_.Advance(10);
  small.RecordFailure("203.0.113.3", "admin");
  clock_.Advance(10);
  // The stalest key is the one touched longest ago, even though it has the most failures.
  small.RecordFailure("203.0.113.4", "admin");  // evicts 203.0.113.1, the stalest
  EXPECT_EQ(small.Size(), 3u);
  EXPECT_EQ(small.RecordFailure("203.0.113.1", "admin"), milliseconds(0));  // starts afresh
  // Adding the first address back evicts another key, so the size stays 3.
  EXPECT_EQ(small.Size(), 3u);
}

TEST_F(RemoteGuessThrottleTest, ConcurrentFailuresAreAllCounted) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads post 50 failures each on one key, and every one must be counted.
    threads.emplace_back([this] {
      for (int i = 0; i < 50; ++i) throttle_.RecordFailure("203.0.113.9", "admin");
    });
  }
  for (auto& t : threads) t.join();
  // A success for an unknown key adds no entry, so the size stays 1.
  throttle_.RecordSuccess("203.0.113.1", "admin");
  // 200 failures so far: the next is the 201st, far beyond the cap.
  EXPECT_EQ(throttle_.RecordFailure("203.0.113.9", "admin"), milliseconds(30000));
  EXPECT_EQ(throttle_.Size(), 1u);
}

}  // namespace
}  // namespace brivak::core
