// The lock's watchdog on Windows, reached over a named pipe of the user's session
// (WatchdogPipeName). When no watchdog answers there, brivak3-watchdog.exe is started from
// `watchdogProgram` with `lockerArgv` as the command that starts brivak3.exe again, and this side
// connects once its pipe exists. A connection counts once the watchdog answered "welcome" (it
// checked that the pipe's other end is brivak3.exe). The watchdog shares our standard output and
// error and nothing else of ours (no socket of the command server).
//
// Main thread only.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/LockWatchdog.h"
#include "platform/win32/WinText.h"

namespace brivak::platform {

// "\\.\pipe\brivak3-watchdog-<session id>-<user name>": one watchdog per user and session.
std::wstring WatchdogPipeName();

class Win32LockWatchdog : public LockWatchdog {
 public:
  // How long LockBegins and LockHolds wait for the watchdog's answer.
  static constexpr std::chrono::milliseconds kAnswerWait{1000};
  // How long a started watchdog has to open its pipe (a program start under Wine takes a while).
  static constexpr std::chrono::milliseconds kStartWait{10000};

  Win32LockWatchdog(std::string watchdogProgram, std::vector<std::string> lockerArgv);
  ~Win32LockWatchdog() override;
  Win32LockWatchdog(const Win32LockWatchdog&) = delete;
  Win32LockWatchdog& operator=(const Win32LockWatchdog&) = delete;

  bool Attach() override;
  bool LockBegins() override;
  bool LockHolds() override;
  void LockEnds() override;
  void HandOver() override;

 private:
  bool Connect();
  bool Spawn();
  bool Send(const char* line);
  std::string Ask(const char* line);
  // The watchdog's next line, without its end (empty: none within kAnswerWait).
  std::string ReadLine();

  std::string watchdogProgram_;
  std::vector<std::string> lockerArgv_;
  win32::UniqueHandle pipe_;
  win32::UniqueHandle event_;  // the overlapped reads' and writes' event
};

}  // namespace brivak::platform
