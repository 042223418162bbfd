#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/win32/Win32Terminal.h"
#include "platform/win32/WinText.h"
#include "support/TerminalRecorder.h"

namespace brivak::platform {
namespace {

using namespace std::chrono_literals;

struct Pipe {
  Pipe() {
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    EXPECT_TRUE(::CreatePipe(&r, &w, nullptr, 0));
    read.Reset(r);
    write.Reset(w);
  }
  void Write(const std::string& text) {
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(write.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    ASSERT_EQ(written, text.size());
  }
  win32::UniqueHandle read, write;
};

TEST(Win32TerminalTest, AnswersTakeOneLineEachAndTheWatchGetsTheRest) {
  Pipe input;
  Win32Terminal terminal(input.read.Get());
  test::CheckAnswersThenWatch(
      terminal, [&input](const std::string& text) { input.Write(text); }, [&input] { input.write.Reset(); });
}

TEST(Win32TerminalTest, EndOfInputBeforeAnAnswerIsNoAnswer) {
  Pipe input;
  input.Write("last");
  input.write.Reset();
  Win32Terminal terminal(input.read.Get());
  test::CheckEndOfInput(terminal);
}

// The watch's thread is blocked in a read of a pipe that stays open: the destructor cancels the
// read and returns soon, and nothing written afterwards reaches the callbacks.
TEST(Win32TerminalTest, DestroyingTheWatchEndsABlockedRead) {
  Pipe input;
  Win32Terminal terminal(input.read.Get());
  test::TerminalRecorder seen;
  const auto start = std::chrono::steady_clock::now();
  {
    const auto watch = terminal.Watch(seen.OnLine(), seen.OnStop());
    input.Write("first\n");
    ASSERT_TRUE(seen.WaitLines(1));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  input.Write("late\n");
  EXPECT_FALSE(seen.WaitLines(2, 200ms));
  EXPECT_EQ(seen.Lines(), std::vector<std::string>{"first"});
}

// Ctrl+C and Ctrl+Break are stop requests while a watch lives; without one the next handler acts.
// A close waits until the watch is gone, so that the program stops before Windows ends it.
TEST(Win32TerminalTest, ConsoleControlsAreStopRequestsWhileTheWatchLives) {
  Pipe input;
  Win32Terminal terminal(input.read.Get());
  EXPECT_FALSE(Win32Terminal::OnConsoleControl(CTRL_C_EVENT));
  test::TerminalRecorder seen;
  std::atomic<bool> closeReturned{false};
  std::thread close;
  {
    const auto watch = terminal.Watch(seen.OnLine(), seen.OnStop());
    EXPECT_TRUE(Win32Terminal::OnConsoleControl(CTRL_C_EVENT));
    EXPECT_TRUE(Win32Terminal::OnConsoleControl(CTRL_BREAK_EVENT));
    EXPECT_EQ(seen.Stops(), 2);
    close = std::thread([&closeReturned] {
      EXPECT_TRUE(Win32Terminal::OnConsoleControl(CTRL_CLOSE_EVENT));
      closeReturned = true;
    });
    EXPECT_TRUE(seen.WaitStops(3));
    EXPECT_FALSE(closeReturned);  // held until the watch is destroyed (up to 4 s)
  }
  const auto released = std::chrono::steady_clock::now();
  close.join();
  EXPECT_LT(std::chrono::steady_clock::now() - released, 2s);
  EXPECT_FALSE(Win32Terminal::OnConsoleControl(CTRL_C_EVENT));
  EXPECT_EQ(seen.Stops(), 3);
}

}  // namespace
}  // namespace brivak::platform
