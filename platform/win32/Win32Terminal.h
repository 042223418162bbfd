// The Terminal on Windows: the standard input handle (a console, a pipe or a file), the console
// mode without ENABLE_ECHO_INPUT for the hidden password, and a console control handler for the
// stop requests.
#pragma once

#include <windows.h>

#include "platform/Terminal.h"

namespace brivak::platform {

// ReadLine and Watch may be called from any thread, not at the same time. The input handle is not
// owned.
//
// A console is read as UTF-16 (ReadConsoleW) and handed on as UTF-8; a pipe or a file as its bytes.
// The watch reads on a thread of its own, which blocks in the read: its destructor wakes it by
// cancelling the read (CancelSynchronousIo) or, on a console, by queueing an Enter key, and waits
// up to a few seconds for it. A thread that does not end by then is left to the end of the program;
// it holds nothing but its own state, and its lines are dropped.
class Win32Terminal : public Terminal {
 public:
  // `input`: null for the process's standard input.
  explicit Win32Terminal(HANDLE input = nullptr);

  std::optional<std::string> ReadLine(bool hidden) override;
  // Registers a console control handler while the watch lives. For a close, logoff or shutdown
  // request the handler waits (up to 4 s, before Windows ends the process) until the watch is
  // destroyed, so that the program can stop cleanly first.
  std::unique_ptr<TerminalWatch> Watch(std::function<void(std::string)> onLine,
                                       std::function<void()> onStop) override;

  // The console control handler a watch registers: a stop request for the running watch (TRUE), or
  // FALSE when none runs, so that the next handler acts. Called by Windows on a thread of its own;
  // public so that tests can call it as Windows does (Wine's GenerateConsoleCtrlEvent reaches no
  // handler).
  static BOOL WINAPI OnConsoleControl(DWORD type);

 private:
  HANDLE input_;
};

}  // namespace brivak::platform
