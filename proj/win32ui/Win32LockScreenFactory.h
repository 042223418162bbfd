// Makes the Win32 lock screen of each lock from the program's shell context, and keeps the black
// covers ready over every monitor from start-up (shown the moment a lock is asked for). UI thread
// only.
#pragma once

#include <memory>

#include "platform/FrontKeeper.h"
#include "platform/InputGuard.h"
#include "proj/app/ShellContext.h"
#include "proj/win32ui/Win32Covers.h"
#include "proj/win32ui/Win32MainLoop.h"

namespace brivak::win32ui {

class Win32LockScreenFactory final : public app::LockScreenFactory {
 public:
  // `guard` and `front` may be null; they and `loop` must outlive every window made.
  Win32LockScreenFactory(Win32MainLoop& loop, platform::InputGuard* guard, platform::FrontKeeper* front)
      : loop_(loop), guard_(guard), front_(front) {}
  std::unique_ptr<core::LockShell> Create(const app::ShellContext& shell) override;
  void ShowReadyCovers() override { readyCovers_.Show(); }
  void HideReadyCovers() override { readyCovers_.Hide(); }
  const Win32Covers& ReadyCovers() const { return readyCovers_; }

 private:
  Win32MainLoop& loop_;
  platform::InputGuard* guard_;
  platform::FrontKeeper* front_;
  Win32Covers readyCovers_;  // made hidden with the factory, at start-up
};

}  // namespace brivak::win32ui
