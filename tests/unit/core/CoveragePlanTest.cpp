/*
 * Tests three functions. PlanCoverage takes a table of monitor rectangles with primary flags and
 * chooses one monitor for the lock screen. It lists every other monitor as a cover tagged with its
 * table index, and computes the bounding virtual desktop. DisplayChangedLine reports the size of
 * the lock screen's monitor. DiffCovers matches the rectangles of the cover windows that exist now
 * against a new plan's covers. Each planned slot either reuses an existing window by index or gets
 * a new one, and each leftover window is released.
 */
#include "proj/core/lock/CoveragePlan.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivak::core {
namespace {

TEST(CoveragePlan, OneMonitorHasNoCover) {
  // With a single monitor, that monitor holds the lock screen, so there is nothing to cover and
  // the virtual desktop is that monitor's rectangle.
  const CoveragePlan plan = PlanCoverage({{{0, 0, 1920, 1080}, true}});
  EXPECT_EQ(plan.primary, 0u);
  EXPECT_EQ(plan.lockScreen, (ScreenRect{0, 0, 1920, 1080}));
  EXPECT_TRUE(plan.covers.empty());
  EXPECT_EQ(plan.virtualDesktop, (ScreenRect{0, 0, 1920, 1080}));
}

TEST(CoveragePlan, ThreeMonitorsWithNegativeCoordinates) {
  const std::vector<MonitorInfo> monitors = {
      {{-1280, -200, 1280, 1024}, false},
      {{0, 0, 1920, 1080}, true},
      {{1920, 0, 1024, 768}, false},
  };
  const CoveragePlan plan = PlanCoverage(monitors);
  EXPECT_EQ(plan.primary, 1u);
  EXPECT_EQ(plan.lockScreen, (ScreenRect{0, 0, 1920, 1080}));
  // Covers come in table order, skipping the primary, and each keeps its table index so the caller
  // can tell monitors apart.
  EXPECT_EQ(plan.covers,
            (std::vector<CoverageCover>{{0, {-1280, -200, 1280, 1024}}, {2, {1920, 0, 1024, 768}}}));
  // Worked bounds: left is -1280 from monitor 0 and top is -200 from monitor 0. Right is 1920 +
  // 1024 = 2944, so width = 2944 - (-1280) = 4224. Bottom is max(824, 1080, 768) = 1080, so height
  // = 1080 - (-200) = 1280.
  EXPECT_EQ(plan.virtualDesktop, (ScreenRect{-1280, -200, 1920 + 1280 + 1024, 1080 + 200}));
}

TEST(CoveragePlan, TheDisplayChangedLineGivesTheSizeOfTheLockScreensMonitor) {
  // The first case takes its size from the monitor flagged primary. The second has no primary
  // flag, so monitor 0's 1024x768 is reported.
  EXPECT_EQ(DisplayChangedLine({{{-1280, 0, 1280, 1024}, false}, {{0, 0, 1920, 1080}, true}}),
            "Display Changed: 1920x1080");
  EXPECT_EQ(DisplayChangedLine({{{0, 0, 1024, 768}, false}, {{1024, 0, 800, 600}, false}}),
            "Display Changed: 1024x768");
}

TEST(CoveragePlan, NoPrimaryPutsTheLockScreenOnMonitorZero) {
  // When no monitor is flagged primary, index 0 takes the lock screen and all the others become
  // covers.
  const CoveragePlan plan = PlanCoverage({{{0, 0, 800, 600}, false}, {{800, 0, 800, 600}, false}});
  EXPECT_EQ(plan.primary, 0u);
  EXPECT_EQ(plan.lockScreen, (ScreenRect{0, 0, 800, 600}));
  EXPECT_EQ(plan.covers, (std::vector<CoverageCover>{{1, {800, 0, 800, 600}}}));
}

TEST(CoveragePlan, TheLastMonitorThatSaysPrimaryWins) {
  // Indices 0 and 2 are both flagged. Index 2, the later one, is chosen, and index 0 is left as
  // one of the two covers.
  const CoveragePlan plan =
      PlanCoverage({{{0, 0, 800, 600}, true}, {{800, 0, 800, 600}, false}, {{-800, 0, 800, 600}, true}});
  EXPECT_EQ(plan.primary, 2u);
  EXPECT_EQ(plan.lockScreen, (ScreenRect{-800, 0, 800, 600}));
  EXPECT_EQ(plan.covers.size(), 2u);
}

TEST(CoveragePlan, EmptyTableKeepsTheWholeDesktopCover) {
  // With an empty table there is no primary and no per-monitor cover.
  const CoveragePlan plan = PlanCoverage({});
  EXPECT_EQ(plan.primary, std::nullopt);
  EXPECT_TRUE(plan.covers.empty());
}

TEST(CoverDiff, FirstPlanCreatesEveryCover) {
  // With no current windows, every slot has an empty reuse, meaning a new window, and the slots
  // follow the plan's order.
  const CoverDiff diff = DiffCovers({}, {{0, {-100, 0, 100, 100}}, {2, {800, 0, 100, 100}}});
  EXPECT_EQ(diff.places, (std::vector<CoverSlot>{{std::nullopt, {-100, 0, 100, 100}},
                                                {std::nullopt, {800, 0, 100, 100}}}));
  EXPECT_TRUE(diff.release.empty());
}

TEST(CoverDiff, CoversInPlaceAreKeptOthersMovedOrReleased) {
  const ScreenRect a{-1280, 0, 1280, 1024}, b{1920, 0, 1024, 768}, c{0, 1080, 1920, 1080};
  // A monitor went away and another one appeared: b stays, a's window moves to c.
  const CoverDiff moved = DiffCovers({a, b}, {{0, b}, {1, c}});
  // Trace: current is {a at 0, b at 1} and the plan is {b, c}. b matches index 1 exactly. c
  // matches nothing, so the unmatched window at index 0 is reused for c rather than released, and
  // a new one is not created.
  EXPECT_EQ(moved.places, (std::vector<CoverSlot>{{1, b}, {0, c}}));
  EXPECT_TRUE(moved.release.empty());
  // From three monitors to one: every cover is released.
  const CoverDiff none = DiffCovers({a, b}, {});
  EXPECT_TRUE(none.places.empty());
  // With no planned covers, every current window is released, listed in index order.
  EXPECT_EQ(none.release, (std::vector<std::size_t>{0, 1}));
  // One more monitor: the existing cover stays, one is created.
  const CoverDiff grown = DiffCovers({b}, {{0, a}, {2, b}});
  // Current is {b} and the plan is {a, b}. b keeps index 0, and a gets a new window because no
  // unmatched window is left over.
  EXPECT_EQ(grown.places, (std::vector<CoverSlot>{{std::nullopt, a}, {0, b}}));
  EXPECT_TRUE(grown.release.empty());
}

TEST(CoverDiff, EveryCurrentWindowIsReusedOrReleasedExactlyOnce) {
  const ScreenRect r1{0, 0, 10, 10}, r2{10, 0, 10, 10}, r3{20, 0, 10, 10};
  const std::vector<ScreenRect> current = {r1, r1, r2, r3};
  const CoverDiff diff = DiffCovers(current, {{0, r1}, {1, r3}});
  // Counts how often each current index appears across places and release. Each must appear
  // exactly once.
  std::vector<int> uses(current.size(), 0);
  for (const CoverSlot& s : diff.places) {
    // Every slot here reuses a window, because four windows exist for only two slots.
    ASSERT_TRUE(s.reuse);
    ++uses[*s.reuse];
  }
  for (std::size_t i : diff.release) ++uses[i];
  EXPECT_EQ(uses, (std::vector<int>{1, 1, 1, 1}));
  // Of the duplicate r1 windows, the first one (index 0) is the one reused. Index 1 and r2's index
  // 2 are released.
  EXPECT_EQ(diff.places[0].reuse, 0u);
  EXPECT_EQ(diff.places[1].reuse, 3u);
  EXPECT_EQ(diff.release, (std::vector<std::size_t>{1, 2}));
}

}  // namespace
}  // namespace brivak::core
