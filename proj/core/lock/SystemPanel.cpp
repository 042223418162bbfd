/*
 * Builds the panel's texts from one status tick's readings: the CPU and RAM rows always, the
 * battery row only for a charge in 0-100, then the clock and idle rows.
 */
#include "proj/core/lock/SystemPanel.h"

#include <algorithm>

#include "common/Stools.h"
#include "proj/core/layout/SlfClockFormat.h"

namespace brivak::core {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

}  // namespace

SystemPanelTexts SystemPanelRows(int cpuPercent, const platform::MemoryFigures& memory,
                                 const platform::BatteryFigures& battery, const platform::LocalTime& now,
                                 std::int64_t idleMs) {
  SystemPanelTexts t;
  t.cpu = "CPU: " + std::to_string(cpuPercent) + "%";
  t.cpuGauge = cpuPercent;

  const std::uint64_t totalMB = memory.totalPhysical / kMiB;
  // Free memory is capped at the total so the subtraction cannot wrap; 8192 MiB total with 3072
  // MiB free gives 5120 MB used.
  const std::uint64_t usedMB =
      (memory.totalPhysical - std::min(memory.freePhysical, memory.totalPhysical)) / kMiB;
  t.ram = "RAM: " + std::to_string(memory.memoryLoad) + "%";
  t.ramGauge = memory.memoryLoad;
  t.ramHint = "Used " + std::to_string(usedMB) + " MB of " + std::to_string(totalMB) + " MB";

  const int charge = battery.percent;
  t.batteryPresent = charge >= 0 && charge <= 100;
  if (*t.batteryPresent) {
    t.battery = charge == 0 ? std::string("AC Power") : std::to_string(charge) + "%";
    t.batteryGauge = charge;
    // A charge of 9 gives red, 15 gives yellow, and 20 or more gives green.
    t.batteryColor = charge < 10 ? kBatteryRed : charge < 20 ? kBatteryYellow : kBatteryGreen;
  }

  t.clock = FormatSlfClock("h:nn:ss am/pm", now);
  // A negative idle time counts as 0; 90500 ms becomes 90 seconds.
  t.idle = "Idle " + SecondsToTimeStr(std::max<std::int64_t>(0, idleMs) / 1000);
  return t;
}

}  // namespace brivak::core
