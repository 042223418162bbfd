/*
 * Talks to the lock watchdog over an overlapped named pipe, one line out and one line back. Attach
 * reuses a running watchdog or starts one. A connection counts only after a "welcome" line. Send
 * reattaches once after a failed write, and Ask pairs it with ReadLine. All pipe I/O shares one
 * manual-reset event, so the calls must not overlap.
 */
#include "platform/win32/Win32LockWatchdog.h"

#include <windows.h>

#include "platform/win32/Win32Processes.h"

namespace brivak::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Example: a deadline 300 ms away gives 300; one already passed gives 0, which makes
// WaitForSingleObject a mere poll.
DWORD MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

}  // namespace

std::wstring WatchdogPipeName() {
  // When either lookup fails, session 0 or an empty user name goes into the pipe name.
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  wchar_t user[256] = L"";
  DWORD size = 256;
  if (!::GetUserNameW(user, &size)) user[0] = L'\0';
  std::wstring suffix = std::to_wstring(session) + L"-" + user;
  for (wchar_t& c : suffix) {
    if (c == L'\\') c = L'_';  // no separator inside the pipe's own name
  }
  return L"\\\\.\\pipe\\brivak3-watchdog-" + suffix;
}

Win32LockWatchdog::Win32LockWatchdog(std::string watchdogProgram, std::vector<std::string> lockerArgv)
    : watchdogProgram_(std::move(watchdogProgram)),
      lockerArgv_(std::move(lockerArgv)),
      event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// Our end closes: a watchdog with no lock to keep ends, one that keeps a lock goes on.
Win32LockWatchdog::~Win32LockWatchdog() = default;

bool Win32LockWatchdog::Connect() {
  const std::wstring name = WatchdogPipeName();
  // Two tries: a busy pipe gets one WaitNamedPipe of up to kAnswerWait before the second open; any
  // other failure ends at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    win32::UniqueHandle pipe(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (pipe.Valid()) {
      pipe_ = std::move(pipe);
      // A pipe that opens but does not greet with "welcome" is dropped, with no further try.
      if (ReadLine() == "welcome") return true;
      pipe_.Reset();
      return false;
    }
    // Every instance of the pipe is taken for a moment (another start is being welcomed).
    if (::GetLastError() != ERROR_PIPE_BUSY ||
        !::WaitNamedPipeW(name.c_str(), static_cast<DWORD>(kAnswerWait.count()))) {
      return false;
    }
  }
  return false;
}

bool Win32LockWatchdog::Spawn() {
  if (watchdogProgram_.empty() ||
      ::GetFileAttributesW(win32::Widen(watchdogProgram_).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  // Example: {watchdogProgram_, "--", "brivak3.exe", ...}; the watchdog restarts the locker from
  // what follows "--".
  std::vector<std::string> argv{watchdogProgram_, "--"};
  argv.insert(argv.end(), lockerArgv_.begin(), lockerArgv_.end());
  win32::UniqueHandle process(StartSharingOutput(argv));
  if (!process.Valid()) return false;

  // Its pipe appears once it runs; a watchdog that ends first (another one serves) is asked again.
  const auto deadline = Clock::now() + kStartWait;
  for (;;) {
    if (Connect()) return true;
    // Each round waits 20 ms on the process; if it has exited, one last Connect reaches whichever
    // watchdog already serves.
    if (::WaitForSingleObject(process.Get(), 20) == WAIT_OBJECT_0) return Connect();
    // The deadline is checked only between rounds, so a Connect that waits on a busy pipe can run
    // past kStartWait.
    if (MillisecondsLeft(deadline) == 0) return false;
  }
}

bool Win32LockWatchdog::Attach() {
  if (pipe_.Valid()) return true;
  // Connect first, so a running watchdog is reused; Spawn only when none answers.
  return Connect() || Spawn();
}

std::string Win32LockWatchdog::ReadLine() {
  std::string got;
  const auto deadline = Clock::now() + kAnswerWait;
  while (got.empty() || got.back() != '\n') {
    // More than 64 bytes without a line end counts as no answer.
    if (got.size() > 64 || !pipe_.Valid()) return {};
    char c = 0;  // one byte at a time: nothing after the answer's line end is taken
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_.Get();
    ::ResetEvent(event_.Get());
    DWORD read = 0;
    if (!::ReadFile(pipe_.Get(), &c, 1, nullptr, &overlapped)) {
      if (::GetLastError() != ERROR_IO_PENDING) {
        pipe_.Reset();
        return {};
      }
      // On timeout the read is cancelled and its result collected. A byte that landed meanwhile is
      // kept, and the next pass waits 0 ms. The pipe stays open after a timeout; only failed reads
      // close it.
      if (::WaitForSingleObject(event_.Get(), MillisecondsLeft(deadline)) != WAIT_OBJECT_0) {
        ::CancelIo(pipe_.Get());
        ::GetOverlappedResult(pipe_.Get(), &overlapped, &read, TRUE);
        if (read == 1) {
          got.push_back(c);
          continue;
        }
        return {};
      }
    }
    // Reads that completed at once also end up here; zero bytes means the other end has closed.
    if (!::GetOverlappedResult(pipe_.Get(), &overlapped, &read, TRUE) || read != 1) {
      pipe_.Reset();
      return {};
    }
    got.push_back(c);
  }
  got.pop_back();
  return got;
}

bool Win32LockWatchdog::Send(const char* line) {
  const std::string text = std::string(line) + "\n";
  for (int attempt = 0; attempt < 2; ++attempt) {
    // After a failed first attempt pipe_ is reset, so this Attach connects again or starts a new
    // watchdog.
    if (!pipe_.Valid() && !Attach()) return false;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_.Get();
    ::ResetEvent(event_.Get());
    DWORD written = 0;
    BOOL ok = ::WriteFile(pipe_.Get(), text.data(), static_cast<DWORD>(text.size()), nullptr, &overlapped);
    if (!ok && ::GetLastError() == ERROR_IO_PENDING) {
      if (::WaitForSingleObject(event_.Get(), static_cast<DWORD>(kAnswerWait.count())) != WAIT_OBJECT_0) {
        ::CancelIo(pipe_.Get());
      }
      // Whether cancelled or finished, GetOverlappedResult then decides; a short or failed write
      // resets the pipe.
      ok = TRUE;
    }
    if (ok && ::GetOverlappedResult(pipe_.Get(), &overlapped, &written, TRUE) && written == text.size())
      return true;
    pipe_.Reset();  // the watchdog is gone: one new one, once
  }
  return false;
}

std::string Win32LockWatchdog::Ask(const char* line) {
  // An empty answer also results when nothing could be sent.
  if (!Send(line)) return {};
  return ReadLine();
}

bool Win32LockWatchdog::LockBegins() {
  // Any other answer, including none, gives false.
  return Ask("lock") == "covered";
}
bool Win32LockWatchdog::LockHolds() {
  return Ask("held") == "released";
}
void Win32LockWatchdog::LockEnds() {
  Send("unlock");
}
void Win32LockWatchdog::HandOver() {
  Send("handover");
}

}  // namespace brivak::platform
