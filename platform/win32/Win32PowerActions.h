// Stand-by and hibernation through SetSuspendState (powrprof), with the shutdown privilege enabled
// for the call. SetSuspendState returns only after the machine has woken again, or at once with a
// refusal: the call runs on a thread of its own, a refusal is answered with the system's reason, and
// a call still running after kSuspendBound counts as taken (the machine is going to sleep).
//
// Threading: Suspend, Hibernate and the destructor on the UI thread; `done` runs there, through
// `post` (which hands a closure to the UI thread).
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

#include "platform/PowerActions.h"
#include "platform/win32/Win32BoundedCall.h"

namespace brivak::platform {

class Win32PowerActions final : public PowerActions {
 public:
  // SetSuspendState's form: hibernate, force, wake-up events disabled; FALSE with the last error set.
  using SuspendCall = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);
  static constexpr std::chrono::milliseconds kSuspendBound{kAnswerWaitMs - 1000};

  // `suspend`: the system's SetSuspendState; another function of its form only in tests of this class.
  explicit Win32PowerActions(win32::BoundedCall::Post post, SuspendCall suspend = nullptr);
  void Suspend(Done done) override { Sleep(false, std::move(done)); }
  void Hibernate(Done done) override { Sleep(true, std::move(done)); }

 private:
  void Sleep(bool hibernate, Done done);
  SuspendCall suspend_;
  win32::BoundedCall calls_;
};

}  // namespace brivak::platform
