// Collects what a Terminal watch delivers (it calls from a thread of its own) and waits for it with
// a deadline; the checks both Terminal implementations pass.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Terminal.h"

namespace brivak::test {

class TerminalRecorder {
 public:
  std::function<void(std::string)> OnLine() {
    return [this](std::string line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
      changed_.notify_all();
    };
  }
  std::function<void()> OnStop() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++stops_;
      changed_.notify_all();
    };
  }
  // True when `count` lines came within `timeout`.
  bool WaitLines(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count; });
  }
  bool WaitStops(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return stops_ >= count; });
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  int Stops() {
    std::lock_guard lock(mutex_);
    return stops_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  int stops_ = 0;
};

// The contract both terminals keep, on a pipe that `write` fills and `close` ends: an answer takes
// one line (CR LF too) and nothing after it; the watch gets the rest, line by line, and the end
// of input ends only the lines.
inline void CheckAnswersThenWatch(platform::Terminal& terminal,
                                  const std::function<void(const std::string&)>& write,
                                  const std::function<void()>& close) {
  write("bob\r\nsecret\nlist\r\nquit\n");
  EXPECT_EQ(terminal.ReadLine(false), "bob");
  EXPECT_EQ(terminal.ReadLine(true), "secret");  // a pipe: nothing to hide, the line all the same
  TerminalRecorder seen;
  {
    const auto watch = terminal.Watch(seen.OnLine(), seen.OnStop());
    ASSERT_TRUE(seen.WaitLines(2));
    write("scan 127.0.0.1 127.0.0.9\n");
    ASSERT_TRUE(seen.WaitLines(3));
    close();
  }
  EXPECT_EQ(seen.Lines(), (std::vector<std::string>{"list", "quit", "scan 127.0.0.1 127.0.0.9"}));
  EXPECT_EQ(seen.Stops(), 0);
}

// A last line without its line break is an answer; the end of input after it is none.
inline void CheckEndOfInput(platform::Terminal& terminal) {
  EXPECT_EQ(terminal.ReadLine(false), "last");
  EXPECT_EQ(terminal.ReadLine(true), std::nullopt);
}

}  // namespace brivak::test
