#include "proj/core/hardening/ForeignWindows.h"

#include <gtest/gtest.h>

#include "platform/fake/RecordingDesktopWindows.h"
#include "proj/core/hardening/WindowRules.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak::core {
namespace {

using platform::CloseMethod;
using platform::TopLevelWindow;

TEST(WindowRulesTest, TaskManagersByTitleAndSystemMonitorsByEitherPartOfTheirClass) {
  struct Case {
    const char* title;
    const char* instance;
    const char* wmClass;
    bool taskManager;
  };
  for (const Case c : {
           Case{"Windows Task Manager", "", "", true},
           Case{"Task Manager", "", "", true},
           Case{"task manager", "", "", false},  // titles match exactly
           Case{"Task Manager - Notes.txt", "", "", false},
           Case{"System Monitor", "gnome-system-monitor", "Gnome-system-monitor", true},
           Case{"Processes", "", "XFCE4-TASKMANAGER", true},
           Case{"Task", "lxtask", "Lxtask", true},
           Case{"Monitor", "plasma-systemmonitor", "", true},
           Case{"qps", "qps", "qps", true},
           Case{"Terminal", "xterm", "XTerm", false},
           Case{"", "", "", false},
       }) {
    EXPECT_EQ(IsTaskManagerWindow(TopLevelWindow{1, c.title, c.instance, c.wmClass, false}), c.taskManager)
        << c.title << "/" << c.instance << "/" << c.wmClass;
  }
}

TEST(WindowRulesTest, AutoMinimiseSparesTheListedTitlesAndAnythingNamedBrivak) {
  struct Case {
    const char* title;
    bool spared;
  };
  for (const Case c : {
           Case{"Screen Saver", true},
           Case{"Blank Screen Saver", true},
           Case{"Windows Screen Saver", true},
           Case{"Passwords", true},
           Case{"ScreenSaver search", true},
           Case{"Brivak", true},
           Case{"Security Warning", true},
           Case{"security warning", false},  // the list is case-sensitive
           Case{"Brivak Options", true},
           Case{"my brivak notes", true},  // upper-cased, it contains BRIVAK
           Case{"notes.txt - Editor", false},
           Case{"", false},
       }) {
    EXPECT_EQ(NeverHidden(c.title), c.spared) << c.title;
  }
}

TEST(WindowRulesTest, CloseMethodsInTheirOrder) {
  EXPECT_EQ(ChooseCloseMethod(true, true), CloseMethod::kNetCloseWindow);
  EXPECT_EQ(ChooseCloseMethod(true, false), CloseMethod::kNetCloseWindow);
  EXPECT_EQ(ChooseCloseMethod(false, true), CloseMethod::kDeleteWindow);
  EXPECT_EQ(ChooseCloseMethod(false, false), CloseMethod::kKillClient);
}

class ForeignWindowsTest : public ::testing::Test {
 protected:
  ForeignWindowsTest() {
    desktop.windows = {
        {11, "notes.txt - Editor", "gedit", "Gedit", false},
        {12, "Task Manager", "", "", false},
        {13, "System Monitor", "gnome-system-monitor", "Gnome-system-monitor", false},
        {14, "Brivak 3", "brivak3", "brivak3", true},
        {15, "Task Manager", "", "", true},  // a window of ours is never closed
    };
  }
  ForeignWindows Make() {
    return ForeignWindows(desktop, log, [this](std::chrono::milliseconds delay, std::function<void()> task) {
      scheduled.emplace_back(delay, std::move(task));
    });
  }
  // Runs the ticks scheduled so far (each may schedule the next).
  void RunScheduled() {
    auto due = std::move(scheduled);
    scheduled.clear();
    for (auto& [delay, task] : due) task();
  }

  platform::RecordingDesktopWindows desktop;
  test::RecordingLogSink log;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
};

TEST_F(ForeignWindowsTest, TheScanClosesTaskManagersAndSystemMonitorsOfOtherProgramsWithTheDebugLine) {
  struct Case {
    bool wmCloses;
    std::vector<std::uint64_t> takeDelete;
    std::vector<std::string> calls;
  };
  for (const Case& c : {Case{true, {12}, {"close 12 net", "close 13 net"}},
                        Case{false, {12}, {"close 12 delete", "close 13 kill"}}}) {
    platform::RecordingDesktopWindows fresh;
    fresh.windows = desktop.windows;
    fresh.windowManagerCloses = c.wmCloses;
    fresh.takeDelete = c.takeDelete;
    test::RecordingLogSink freshLog;
    ForeignWindows windows(fresh, freshLog, [](auto, auto) {});
    EXPECT_EQ(windows.CloseTaskManagers(), 2);
    EXPECT_EQ(fresh.calls, c.calls) << c.wmCloses;
    EXPECT_EQ(freshLog.Channel("debug"),
              (std::vector<std::string>{"(TMTimer) Closed taskmanger handle: 12",
                                        "(TMTimer) Closed taskmanger handle: 13"}));
  }
}

TEST_F(ForeignWindowsTest, TheTimerScansEveryIntervalUntilStopped) {
  auto windows = Make();
  windows.StartTaskMgrTimer(500);
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0].first, std::chrono::milliseconds(500));
  RunScheduled();
  EXPECT_EQ(desktop.calls.size(), 2u);
  desktop.windows.push_back({16, "Windows Task Manager", "", "", false});  // started during the lock
  ASSERT_EQ(scheduled.size(), 1u);
  RunScheduled();
  EXPECT_EQ(desktop.calls.back(), "close 16 kill");
  windows.StopTaskMgrTimer();
  desktop.windows.push_back({17, "Task Manager", "", "", false});
  RunScheduled();  // the tick already scheduled does nothing
  EXPECT_EQ(desktop.calls.back(), "close 16 kill");
  EXPECT_TRUE(scheduled.empty());
  EXPECT_FALSE(windows.TaskMgrTimerRunning());
}

TEST_F(ForeignWindowsTest, DisableTaskManagerClosesTheFirstOneAndNamesItsHandle) {
  auto windows = Make();
  windows.DisableTaskManager();
  EXPECT_EQ(desktop.calls, std::vector<std::string>{"close 12 kill"});
  EXPECT_EQ(log.Channel("debug"), (std::vector<std::string>{"DisableTaskManager", "taskmanger handle: 12"}));
  desktop.windows.clear();
  log.Clear();
  windows.DisableTaskManager();
  EXPECT_EQ(log.Channel("debug"), (std::vector<std::string>{"DisableTaskManager", "taskmanger handle: 0"}));
}

TEST_F(ForeignWindowsTest, AutoMinimisePushesBackTheActiveWindowOfAnotherProgramUnlessSpared) {
  struct Case {
    std::uint64_t active;
    bool dialogOpen;
    bool pushed;
  };
  desktop.windows.push_back({20, "Security Warning", "", "", false});
  desktop.windows.push_back({21, "Brivak Options", "", "", false});
  for (const Case c : {Case{11, false, true}, Case{11, true, false}, Case{14, false, false},
                       Case{20, false, false}, Case{21, false, false}}) {
    desktop.calls.clear();
    log.Clear();
    desktop.active = c.active;
    int fronts = 0;
    auto windows = Make();
    EXPECT_EQ(windows.HideWindows(c.dialogOpen,
                                  [&] {
                                    ++fronts;
                                    desktop.active = 14;  // the lock screen is the active window now
                                  }),
              c.pushed)
        << c.active;
    EXPECT_EQ(fronts, c.pushed ? 1 : 0);
    if (!c.pushed) {
      EXPECT_TRUE(desktop.calls.empty()) << c.active;
      continue;
    }
    EXPECT_EQ(desktop.calls, std::vector<std::string>{"lower 11"});
    EXPECT_EQ(log.Channel("log"),
              std::vector<std::string>{"The AutoMinimize feature hid this window: notes.txt - Editor"});
    EXPECT_EQ(log.Channel("debug"),
              (std::vector<std::string>{"The AutoMinimize feature hid this window: notes.txt - Editor",
                                        "AutoMinimize: \"notes.txt - Editor\"\r",
                                        "TopWin HideWindows2: Brivak 3"}));
  }
  desktop.active.reset();  // no window manager tells an active window
  auto windows = Make();
  EXPECT_FALSE(windows.HideWindows(false, [] {}));
}

TEST_F(ForeignWindowsTest, MinimizeWindowsIconifiesEveryWindowButOurs) {
  auto windows = Make();
  EXPECT_EQ(windows.MinimizeWindows(), 3);
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"iconify 11", "iconify 12", "iconify 13"}));
}

}  // namespace
}  // namespace brivak::core
