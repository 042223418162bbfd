/*
 * Puts the machine into stand-by or hibernation on a worker thread. Each call first enables the
 * shutdown privilege, then calls the suspend function. A refusal returns the system's reason. A
 * call still blocked after kSuspendBound is answered as accepted.
 */
#include "platform/win32/Win32PowerActions.h"

#include <powrprof.h>

#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

// Enables SeShutdownPrivilege in this process's token; the reason when it cannot.
std::string EnableShutdownPrivilege() {
  // On success the token handle is owned and closed by a UniqueHandle.
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) {
    return win32::ErrorText(::GetLastError());
  }
  win32::UniqueHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid) ||
      !::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr)) {
    return win32::ErrorText(::GetLastError());
  }
  // AdjustTokenPrivileges succeeds even when the account lacks the privilege; only the last error
  // then reports it.
  if (::GetLastError() == ERROR_NOT_ALL_ASSIGNED) return "this account may not put the computer to sleep";
  return {};
}

}  // namespace

Win32PowerActions::Win32PowerActions(win32::BoundedCall::Post post, SuspendCall suspend)
    : suspend_(suspend != nullptr ? suspend : &::SetSuspendState), calls_(std::move(post)) {}

void Win32PowerActions::Sleep(bool hibernate, Done done) {
  const SuspendCall suspend = suspend_;
  auto call = [suspend, hibernate]() -> PowerOutcome {
    const std::string refused = EnableShutdownPrivilege();
    if (!refused.empty()) return {false, refused};
    // Force and wake-events-disabled are both FALSE; only the hibernate flag varies.
    if (suspend(hibernate ? TRUE : FALSE, FALSE, FALSE)) return {true, {}};
    return {false, win32::ErrorText(::GetLastError())};
  };
  // Still asleep in the call after the bound: the system took the request.
  auto answer = [done](PowerOutcome outcome) { done(std::move(outcome)); };
  // The third argument is the answer when kSuspendBound passes first: taken. A false return from
  // Run means an earlier request still runs.
  if (!calls_.Run<PowerOutcome>(call, kSuspendBound, PowerOutcome{true, {}}, answer)) {
    done({false, "an earlier stand-by or hibernation request is still running"});
  }
}

}  // namespace brivak::platform
