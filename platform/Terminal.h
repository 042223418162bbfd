// The terminal of a program that runs without a window (the headless manager): lines of standard
// input, the password typed without echo, and the stop requests a user gives there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brivak::platform {

// Watches standard input and stop requests until destroyed (see Terminal::Watch).
class TerminalWatch {
 public:
  virtual ~TerminalWatch() = default;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // One line of standard input without its line end (CR LF too); nothing after the line is
  // consumed. nullopt at the end of input before any character. With `hidden`, a terminal does not
  // show the characters typed (only the line break). Blocks; not while a watch is running.
  virtual std::optional<std::string> ReadLine(bool hidden) = 0;

  // From now until the returned object is destroyed: each line of standard input goes to `onLine`
  // (without its line end), each stop request to `onStop` (Linux: SIGINT, SIGTERM; Windows:
  // Ctrl+C, Ctrl+Break, closing the console, logging off, shutting down). Both are called on a
  // thread of the watch, one call at a time, never after the destructor returned. Writing to a
  // closed pipe does not end the program meanwhile. The end of input ends only the lines. One
  // watch at a time per process.
  virtual std::unique_ptr<TerminalWatch> Watch(std::function<void(std::string)> onLine,
                                               std::function<void()> onStop) = 0;
};

}  // namespace brivak::platform
