// Makes the lock screen window (TfrmMain) of each lock from the program's shell context, with the grabs on
// Qt's own X connection and the prompts' context of the running program. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "common/UserList.h"
#include "platform/FrontKeeper.h"
#include "platform/InputGuard.h"
#include "proj/app/ShellContext.h"
#include "proj/core/remote/RemoteEvents.h"
#include "proj/ui/lockscreen/BrowserModule.h"
#include "proj/ui/dialogs/PasswordDialogs.h"
#include "proj/ui/lockscreen/ReadyCovers.h"

namespace brivak::ui {

class QtLockScreenFactory final : public app::LockScreenFactory {
 public:
  // `guard` and `front` may be null (no X11 display); they must outlive every window made.
  explicit QtLockScreenFactory(platform::InputGuard* guard, platform::FrontKeeper* front = nullptr)
      : guard_(guard), front_(front) {}
  // The browser engine goes last: every lock's view is gone by then.
  ~QtLockScreenFactory() override;
  std::unique_ptr<core::LockShell> Create(const app::ShellContext& shell) override;
  void ShowReadyCovers() override { readyCovers_.Show(); }
  void HideReadyCovers() override { readyCovers_.Hide(); }
  // The layout browser (QtWebEngine) inside the window `shell` that Create made. The engine's
  // profile and page are made on the first call and kept for the run, so later locks start faster.
  // Without the browser module the view's engine cannot start: an HTML layout gives way to SLF.
  std::unique_ptr<core::LayoutBrowser> CreateLayoutBrowser(const app::ShellContext& shell,
                                                           core::LockShell& window) override;
  // The options dialog and the log viewer of the lock screen; must outlive every window made.
  void SetAdministration(class AdministrationWindows* administration) { administration_ = administration; }

 private:
  platform::InputGuard* guard_;
  platform::FrontKeeper* front_;
  AdministrationWindows* administration_ = nullptr;
  ReadyCovers readyCovers_;  // made unmapped with the factory, at start-up
  // The browser engine's module, loaded by the first lock (its mini-browser or HTML view) and kept
  // for the run; nothing of the engine is in memory before.
  std::unique_ptr<BrowserModule> browser_;
  // The run's engine, loading the module on the first call; null without it (said once on the
  // console and in the day log).
  BrowserEngine* Engine(const app::ShellContext& shell);
};

}  // namespace brivak::ui
