// The Terminal on Linux: a file descriptor for standard input (0 unless a test gives a pipe),
// termios for the hidden password, SIGINT and SIGTERM through a self-pipe, poll for the watch.
#pragma once

#include "platform/Terminal.h"

namespace brivak::platform {

// ReadLine and Watch may be called from any thread, not at the same time.
class LinuxTerminal : public Terminal {
 public:
  explicit LinuxTerminal(int inputFd = 0) : inputFd_(inputFd) {}

  std::optional<std::string> ReadLine(bool hidden) override;
  // Installs handlers for SIGINT and SIGTERM and ignores SIGPIPE while the watch lives; the
  // handlers found before are put back by its destructor.
  std::unique_ptr<TerminalWatch> Watch(std::function<void(std::string)> onLine,
                                       std::function<void()> onStop) override;

 private:
  const int inputFd_;
};

}  // namespace brivak::platform
