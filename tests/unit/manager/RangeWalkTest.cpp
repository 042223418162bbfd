/*
 * Drives RangeWalk, which checks a start and an end address, lists the plan, then queries each
 * address in order through StatusLookups. No more than twenty queries are out at once. Time comes
 * from a FakeClock and lookups from FakeHttpLookup, so a test ends queries by hand with
 * CompleteOne and moves the walk on with Tick. The tests cover refused bounds, the size limit,
 * pacing, Stop and progress. They also cover the finished callback, which runs once when a walk
 * completes and not when it is stopped.
 */
#include "manager/core/inventory/RangeWalk.h"

#include <gtest/gtest.h>

#include "platform/fake/FakeClock.h"
#include "unit/common/RecordingLogSink.h"
#include "unit/manager/LookupFakes.h"

namespace brivak::manager {
namespace {

using test::Deliver;
using test::FakeHttpLookup;

class RangeWalkTest : public ::testing::Test {
 protected:
  // A pace of 0 lets every query the limit allows start at once.
  RangeWalkSettings Range(std::string start, std::string end) {
    RangeWalkSettings s;
    s.startAddress = std::move(start);
    s.endAddress = std::move(end);
    s.pace = std::chrono::milliseconds(0);
    return s;
  }
  // Completes one running lookup (the oldest), then lets the walk go on.
  void CompleteOne() {
    // The running map is ordered by id, so this takes the lowest id still out. Completing it frees
    // a slot, and Tick lets the walk start its next address.
    const std::uint64_t id = http.Running().begin()->first;
    Deliver(http, lookups, id, test::FailedReply(HttpLookupResult::Outcome::ConnectTimeout));
    walk.Tick();
  }
  std::vector<std::string> Hosts() const {
    std::vector<std::string> hosts;
    // Lists hosts in the order their queries started.
    for (const auto& entry : http.Started()) hosts.push_back(entry.second.host);
    return hosts;
  }

  platform::FakeClock clock;
  FakeHttpLookup http;
  test::RecordingSink sink;
  brivak::test::RecordingLogSink log;
  int finished = 0;
  // Members are built in declaration order. lookups needs the clock, fake, sink and log declared
  // above it, and walk needs lookups, so reordering these would pass references to objects not yet
  // built.
  StatusLookups lookups{http, clock, sink, log};
  RangeWalk walk{lookups, clock, log, [this] { ++finished; }};
};

TEST_F(RangeWalkTest, InvalidBoundsStopBeforeAnythingIsSent) {
  struct Case {
    const char* start;
    const char* end;
    const char* error;
  };
  // Rejected forms are an octet over 255, a leading zero, three parts, a trailing dot and a
  // four-digit octet. A refused Start leaves the walk idle, so each later case can start afresh.
  for (const Case& c : {Case{"127.0.0.300", "127.0.0.1", "Starting IP is not valid."},
                        Case{"127.0.01.1", "127.0.0.1", "Starting IP is not valid."},
                        Case{"127.0.0.1", "1.2.3", "Ending IP is not valid."},
                        Case{"127.0.0.1", "1.2.3.4.", "Ending IP is not valid."},
                        Case{"127.0.0.1", "1234.1.1.1", "Ending IP is not valid."}}) {
    const RangeWalkStart r = walk.Start(Range(c.start, c.end));
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_TRUE(http.Started().empty());
}

TEST_F(RangeWalkTest, PlanListsNumbersAndEveryAddress) {
  const RangeWalkStart r = walk.Start(Range("127.0.0.254", "127.0.1.1"));
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.planLines, (std::vector<std::string>{"2130706686", "2130706689", "Will Scan:", "127.0.0.254",
                                                    "127.0.0.255", "127.0.1.0", "127.0.1.1"}));
  while (http.InFlight() > 0) CompleteOne();
  EXPECT_EQ(Hosts(), (std::vector<std::string>{"127.0.0.254", "127.0.0.255", "127.0.1.0", "127.0.1.1"}));
  EXPECT_EQ(finished, 1);
}

TEST_F(RangeWalkTest, EndBelowStartScansNothing) {
  const RangeWalkStart r = walk.Start(Range("127.0.0.10", "127.0.0.5"));
  // An empty range still counts as started, but it sends nothing and ends at once.
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.planLines.back(), "Will Scan:");
  EXPECT_TRUE(http.Started().empty());
  EXPECT_FALSE(walk.Running());
}

TEST_F(RangeWalkTest, NeverMoreThanTwentyAtOnce) {
  ASSERT_TRUE(walk.Start(Range("127.0.0.1", "127.0.0.25")).started);
  // With 25 addresses, 20 start at once. Each completion lets one more start, so all 25 start and
  // finished fires once.
  EXPECT_EQ(http.InFlight(), 20u);
  while (http.InFlight() > 0) {
    EXPECT_LE(http.InFlight(), 20u);
    CompleteOne();
  }
  EXPECT_EQ(http.MaxInFlight(), 20u);
  EXPECT_EQ(http.Started().size(), 25u);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(walk.Running());
}

// The limit is shared: a discovery's queries count against the walk's.
TEST_F(RangeWalkTest, TheLimitHoldsTogetherWithOtherQueries) {
  // Enqueue with no callback fills 15 of the 20 shared slots before the walk starts. The walk gets
  // 5 at first, and 40 lookups start in all.
  for (int i = 0; i < 15; ++i) lookups.Enqueue("127.0.9." + std::to_string(i), nullptr, {});
  ASSERT_TRUE(walk.Start(Range("127.0.0.1", "127.0.0.25")).started);
  EXPECT_EQ(http.InFlight(), 20u);
  while (http.InFlight() > 0) CompleteOne();
  EXPECT_EQ(http.MaxInFlight(), 20u);
  EXPECT_EQ(http.Started().size(), 40u);
}

TEST_F(RangeWalkTest, ARangeEndingAtTheLastAddressTerminates) {
  ASSERT_TRUE(walk.Start(Range("255.255.255.250", "255.255.255.255")).started);
  while (http.InFlight() > 0) CompleteOne();
  EXPECT_EQ(http.Started().size(), 6u);
  EXPECT_EQ(Hosts().back(), "255.255.255.255");
  EXPECT_FALSE(walk.Running());
  EXPECT_EQ(finished, 1);
}

TEST_F(RangeWalkTest, TooLargeARangeIsRefused) {
  // One address over the limit is refused before any plan line or query.
  const RangeWalkStart r = walk.Start(Range("127.0.0.0", "127.1.0.0"));  // 65537 addresses
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.error.empty());
  EXPECT_TRUE(r.planLines.empty());
  EXPECT_TRUE(http.Started().empty());
  const RangeWalkStart largest = walk.Start(Range("127.0.0.1", "127.1.0.0"));
  EXPECT_TRUE(largest.started);
  EXPECT_EQ(largest.planLines.size(), 3u + 65536u);
  // Stop cancels the 20 queries still out.
  walk.Stop();
}

TEST_F(RangeWalkTest, PaceSpacesNewQueries) {
  RangeWalkSettings s = Range("127.0.0.1", "127.0.0.3");
  s.pace = std::chrono::milliseconds(10);
  ASSERT_TRUE(walk.Start(s).started);
  EXPECT_EQ(http.Started().size(), 1u);
  // With a 10 ms pace only the first query starts inside Start; the next is due 10 ms later.
  EXPECT_EQ(walk.NextDeadlineMs(), clock.MonotonicMs() + 10);
  clock.Advance(9);
  // At 9 ms nothing new starts; at 10 ms the second query does.
  walk.Tick();
  EXPECT_EQ(http.Started().size(), 1u);
  clock.Advance(1);
  walk.Tick();
  EXPECT_EQ(http.Started().size(), 2u);
  // Each start is logged on the "mem" channel with its address.
  const std::vector<std::string> mem = log.Channel("mem");
  EXPECT_NE(std::find(mem.begin(), mem.end(), "IP Loc Lookup: 127.0.0.2"), mem.end());
}

TEST_F(RangeWalkTest, OneWalkAtATimeAndStopEndsIt) {
  ASSERT_TRUE(walk.Start(Range("127.0.0.1", "127.0.0.30")).started);
  // A second Start while a walk runs is refused, and the first walk goes on.
  const RangeWalkStart second = walk.Start(Range("127.0.0.1", "127.0.0.2"));
  EXPECT_FALSE(second.started);
  EXPECT_EQ(second.error, "A scan is already running.");
  walk.Stop();
  EXPECT_FALSE(walk.Running());
  EXPECT_EQ(lookups.InFlight(), 0u);
  // Stop cancels all 20 queries out and does not call the finished callback.
  EXPECT_EQ(http.Cancelled().size(), 20u);
  EXPECT_EQ(finished, 0);
}

// A /16 at the 10 ms pace: the progress counts what ended, the time left never undercuts the
// pacing, and Stop ends the walk at once with at most 20 queries out.
TEST_F(RangeWalkTest, ProgressAndTimeLeftOfASlashSixteenAndStopAtOnce) {
  RangeWalkSettings s = Range("127.5.0.0", "127.5.255.255");
  s.pace = std::chrono::milliseconds(10);
  ASSERT_TRUE(walk.Start(s).started);
  WalkProgress p = walk.Progress();
  EXPECT_TRUE(p.running);
  EXPECT_EQ(p.total, 65536u);
  EXPECT_EQ(p.started, 1u);
  EXPECT_GE(p.msLeft, 655340);  // 65535 more starts, 10 ms apart: 10 min 55 sec
  for (int i = 0; i < 100; ++i) {
    clock.Advance(10);
    walk.Tick();
    // Each tick at the pace starts one query. Completing one whenever 20 are out keeps a slot
    // free, so 100 ticks start 100 more.
    if (http.Running().size() == 20) CompleteOne();
    EXPECT_LE(http.Running().size(), 20u);
  }
  p = walk.Progress();
  EXPECT_EQ(p.started, 101u);
  // A query counts as handled once it ends, so here handled plus inFlight equals started.
  EXPECT_EQ(p.handled + p.inFlight, p.started);
  EXPECT_LE(p.inFlight, 20u);
  // Time left is at least the remaining starts times the pace: (65536 - 101) × 10 = 654350 ms.
  EXPECT_GE(p.msLeft, (65536 - 101) * 10);
  EXPECT_EQ(WalkProgressText(p).rfind("Scanned " + std::to_string(p.handled) + " of 65536 addresses, ", 0), 0u)
      << WalkProgressText(p);
  EXPECT_NE(WalkProgressText(p).find(" min "), std::string::npos) << WalkProgressText(p);
  walk.Stop();
  EXPECT_FALSE(walk.Running());
  EXPECT_EQ(lookups.InFlight(), 0u);
  clock.Advance(1000);
  // After Stop, more time and more ticks start nothing.
  walk.Tick();
  EXPECT_EQ(walk.Progress().started, 101u);  // nothing more starts
  EXPECT_EQ(finished, 0);
}

}  // namespace
}  // namespace brivak::manager
