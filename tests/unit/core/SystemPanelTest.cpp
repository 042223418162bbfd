/*
 * Checks SystemPanelRows, which turns one tick's CPU percent, memory and battery figures, time and
 * idle time into the panel's texts, gauges and battery colour. It also checks the platform reader
 * that samples CPU load.
 */
#include "proj/core/lock/SystemPanel.h"

#include <gtest/gtest.h>

#include "platform/fake/FakeSystemInfo.h"

namespace brivak::core {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Used memory is total minus free, 8000 - 2000 = 6000 MB, while the RAM percent comes from
// memoryLoad as reported; an idle figure of 61500 reads as 1 min 1 sec, so it counts milliseconds
// and the half second is dropped.
TEST(SystemPanelTest, RowsFromOneTicksFacts) {
  platform::MemoryFigures memory;
  memory.totalPhysical = 8000 * kMiB;
  memory.freePhysical = 2000 * kMiB;
  memory.memoryLoad = 75;
  platform::BatteryFigures battery;
  battery.percent = 64;
  platform::LocalTime now;
  now.hour = 13;
  now.minute = 5;
  now.second = 9;
  const SystemPanelTexts t = SystemPanelRows(7, memory, battery, now, 61500);
  EXPECT_EQ(t.cpu, "CPU: 7%");
  EXPECT_EQ(t.cpuGauge, 7);
  EXPECT_EQ(t.ram, "RAM: 75%");
  EXPECT_EQ(t.ramHint, "Used 6000 MB of 8000 MB");
  EXPECT_EQ(t.battery, "64%");
  EXPECT_EQ(t.batteryColor, kBatteryGreen);
  EXPECT_EQ(t.clock, "1:05:09 pm");
  EXPECT_EQ(t.idle, "Idle 1 min 1 sec");
}

TEST(SystemPanelTest, BatteryRules) {
  struct Case {
    int percent;
    const char* text;
    std::uint32_t color;
  };
  // A percent of 0 is shown as AC Power in red; below 10 is red, 10 to 19 is yellow, and 20 and up
  // is green.
  const Case cases[] = {{0, "AC Power", kBatteryRed}, {5, "5%", kBatteryRed},
                        {10, "10%", kBatteryYellow},  {19, "19%", kBatteryYellow},
                        {20, "20%", kBatteryGreen},   {100, "100%", kBatteryGreen}};
  for (const Case& c : cases) {
    platform::BatteryFigures battery;
    battery.percent = c.percent;
    const SystemPanelTexts t = SystemPanelRows(0, {}, battery, {}, 0);
    EXPECT_EQ(t.batteryPresent, true) << c.percent;
    EXPECT_EQ(t.battery, c.text) << c.percent;
    EXPECT_EQ(t.batteryColor, c.color) << c.percent;
  }
}

// A machine without a battery (no charge information: 255) gets no battery row, not "255%".
TEST(SystemPanelTest, NoBatteryNoRow) {
  // Any percent outside 0 to 100, the unknown marker included, leaves the battery text and gauge
  // empty.
  for (const int percent : {platform::BatteryFigures::kUnknownPercent, 101, -1}) {
    platform::BatteryFigures battery;
    battery.percent = percent;
    const SystemPanelTexts t = SystemPanelRows(0, {}, battery, {}, 0);
    EXPECT_EQ(t.batteryPresent, false) << percent;
    EXPECT_FALSE(t.battery.has_value()) << percent;
    EXPECT_FALSE(t.batteryGauge.has_value()) << percent;
  }
}

// The memory row is read at every tick, never a figure left from an earlier page.
TEST(SystemPanelTest, TheLoadAndMemoryComeFromTheSystemAtEachTick) {
  platform::FakeSystemInfo system;
  // A sample without a value is skipped and the next one read, and values round to the nearest
  // whole percent, so 12.4 gives 12 and 87.6 gives 88.
  system.SetCpuSamples({std::nullopt, 12.4, 87.6});
  EXPECT_EQ(platform::CpuLoadPercent(system), 12) << "a sample without a number is taken again";
  EXPECT_EQ(platform::CpuLoadPercent(system), 88);
  system.memory.memoryLoad = 40;
  EXPECT_EQ(SystemPanelRows(0, system.Memory(), system.Battery(), {}, 0).ram, "RAM: 40%");
  system.memory.memoryLoad = 41;
  EXPECT_EQ(SystemPanelRows(0, system.Memory(), system.Battery(), {}, 0).ram, "RAM: 41%");
}

}  // namespace
}  // namespace brivak::core
