#include "common/TaskLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/fake/FakeClock.h"

namespace brivak {
namespace {

using namespace std::chrono_literals;

TEST(TaskLoop, RunsPostsInOrderFromManyThreadsUntilQuit) {
  TaskLoop loop;
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::vector<int>> seen(kThreads);
  int total = 0;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        loop.Post([&, t, i] {
          seen[t].push_back(i);
          if (++total == kThreads * kEach) loop.Quit();
        });
      }
    });
  }
  loop.Run();
  for (auto& p : producers) p.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[t][i], i);
  }
}

// Timers run on the injected clock: nothing falls due until the test moves it.
TEST(TaskLoop, DelayedTasksFallDueOnTheInjectedClockInDeadlineOrder) {
  platform::FakeClock clock;
  TaskLoop loop(clock);
  std::vector<int> order;
  loop.PostAfter(30ms, [&] { order.push_back(3); });
  loop.PostAfter(0ms, [&] { order.push_back(1); });
  loop.PostAfter(10ms, [&] { order.push_back(2); });
  loop.PostAfter(30ms, [&] { order.push_back(4); });  // same deadline: posting order
  loop.PostAfter(10min, [&] { order.push_back(99); });
  loop.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1}));
  clock.Advance(9);
  loop.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1})) << "one millisecond before its deadline";
  clock.Advance(1);
  loop.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  clock.Advance(20);
  loop.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  // A task posted by a task with a delay falls due on the clock too, not at once.
  loop.Post([&] { loop.PostAfter(5ms, [&] { order.push_back(5); }); });
  loop.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  clock.Advance(5);
  loop.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(TaskLoop, QuitDropsTasksNotYetRunAndRunReturns) {
  platform::FakeClock clock;
  TaskLoop loop(clock);
  std::vector<int> order;
  loop.Post([&] {
    order.push_back(1);
    loop.Quit();
  });
  loop.Post([&] { order.push_back(2); });
  loop.PostAfter(1ms, [&] { order.push_back(3); });
  clock.Advance(1);
  loop.Run();
  EXPECT_EQ(order, (std::vector<int>{1}));
  loop.Run();  // a quit loop returns at once
  EXPECT_EQ(order, (std::vector<int>{1}));
}

// RunUntil runs what falls due as the injected clock moves (here moved by a task); its timeout is
// a guard on wall time, so a stopped clock cannot make it wait for ever.
TEST(TaskLoop, RunUntilRunsTasksAsTheInjectedClockMoves) {
  platform::FakeClock clock;
  TaskLoop loop(clock);
  int ran = 0;
  loop.PostAfter(1s, [&] { ++ran; });
  loop.Post([&] { clock.Advance(1000); });
  EXPECT_TRUE(loop.RunUntil([&] { return ran == 1; }, 10s));
  loop.PostAfter(1s, [&] { ++ran; });
  EXPECT_FALSE(loop.RunUntil([&] { return ran == 2; }, 50ms)) << "the clock stood still";
  EXPECT_EQ(ran, 1);
}

TEST(TaskLoop, ProcessPendingRunsOnlyWhatIsDue) {
  TaskLoop loop;
  int ran = 0;
  loop.Post([&] { ++ran; });
  loop.PostAfter(10min, [&] { ran += 100; });
  loop.ProcessPending();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace brivak
