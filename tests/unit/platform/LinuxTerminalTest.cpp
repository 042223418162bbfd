/*
 * Tests LinuxTerminal on the read end of a pipe: one line per answer, the watch getting the
 * remaining input, end of input before an answer, and SIGTERM and SIGINT becoming stop requests
 * while a watch exists. The shared TerminalRecorder checks do most of the asserting. A test makes
 * end of input by closing the pipe's write end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

#include "platform/linux/LinuxTerminal.h"
#include "platform/linux/UniqueFd.h"
#include "support/TerminalRecorder.h"

namespace brivak::platform {
namespace {

using namespace std::chrono_literals;

struct Pipe {
  Pipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe(fds), 0);
    read.Reset(fds[0]);
    write.Reset(fds[1]);
  }
  void Write(const std::string& text) {
    ASSERT_EQ(::write(write.Get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  UniqueFd read, write;
};

TEST(LinuxTerminalTest, AnswersTakeOneLineEachAndTheWatchGetsTheRest) {
  Pipe input;
  LinuxTerminal terminal(input.read.Get());
  test::CheckAnswersThenWatch(
      terminal, [&input](const std::string& text) { input.Write(text); }, [&input] { input.write.Reset(); });
}

TEST(LinuxTerminalTest, EndOfInputBeforeAnAnswerIsNoAnswer) {
  Pipe input;
  input.Write("last");
  // Closing the writer after "last" with no newline gives end of input in the middle of a line.
  input.write.Reset();
  LinuxTerminal terminal(input.read.Get());
  test::CheckEndOfInput(terminal);
}

std::atomic<int> gOwnHandlerCalls{0};
extern "C" void CountSignal(int) {
  ++gOwnHandlerCalls;
}

// SIGTERM and SIGINT are stop requests while the watch lives; the handlers found before come back.
TEST(LinuxTerminalTest, SignalsAreStopRequestsWhileTheWatchLives) {
  struct sigaction own {
  }, before{};
  own.sa_handler = CountSignal;
  sigemptyset(&own.sa_mask);
  // The own handler goes in first, so its counter shows whether the watch replaces it and whether
  // it comes back.
  ASSERT_EQ(::sigaction(SIGTERM, &own, &before), 0);
  Pipe input;  // stays open: the watch is blocked on it when destroyed
  LinuxTerminal terminal(input.read.Get());
  test::TerminalRecorder seen;
  {
    const auto watch = terminal.Watch(seen.OnLine(), seen.OnStop());
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(seen.WaitStops(1));
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(seen.WaitStops(2));
    EXPECT_EQ(::raise(SIGPIPE), 0);  // ignored meanwhile
    EXPECT_EQ(gOwnHandlerCalls, 0);
  }
  // Once the watch is gone, SIGTERM reaches the own handler again and the recorder sees no third
  // stop.
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_EQ(gOwnHandlerCalls, 1);
  EXPECT_EQ(seen.Stops(), 2);
  ::sigaction(SIGTERM, &before, nullptr);
}

}  // namespace
}  // namespace brivak::platform
