// What the lock screens, the prompts and the administrator's windows use of the running program:
// the few services and values they need, never the controller itself. The controller makes it
// (TrayController::Shell) once its start-up is done; the references stay valid for the controller's
// life. Main thread only: the functions hand every change that other threads may see to the
// controller, which makes it under the settings' lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/UserList.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "proj/app/ProgramValues.h"
#include "proj/core/layout/HtmlTags.h"
#include "proj/core/layout/LayoutBrowser.h"
#include "proj/core/layout/Plugins.h"
#include "proj/core/lock/LockShell.h"
#include "proj/core/logs/Diagnostics.h"
#include "proj/core/remote/CommandQueue.h"
#include "proj/core/remote/GuessThrottle.h"
#include "proj/core/remote/RemoteEvents.h"
#include "proj/core/remote/RemoteRequest.h"
#include "proj/core/settings/BrivakSettings.h"

namespace brivak::app {

class ScreenSaverControl;

struct ShellContext {
  core::Diagnostics& log;
  const platform::Clock& clock;
  platform::FileSystem& files;  // layout copies, deployment, export
  const ProgramValues& values;
  // The live settings. Read freely; written only through the functions below (storePasswordHash,
  // applyOptions), which hold the lock the server threads read them under.
  core::TBrivakSettings& settings;
  UserList& users;                         // the program's user-list accessor ("userlist.dat")
  core::EventReporter& reporter;           // security events to the master station
  core::Plugins* plugins = nullptr;        // the layout plug-ins; null: none
  ScreenSaverControl* savers = nullptr;    // the screen savers; null: none in this build
  core::GuessThrottle* guesses = nullptr;  // the guess throttle of every way in; null: none
  std::uint16_t httpPort = 0;              // the command server's port; 0: not started
  std::function<void(const std::string& hash, bool iniForm)> storePasswordHash;
  // Applies the options dialog's edited settings and saves them; the error text when it could not.
  std::function<std::string(const core::TBrivakSettings& edited)> applyOptions;
  std::function<void()> exitProgram;  // "Exit Brivak": ends a running lock, then the program
  std::function<bool()> lockScreenExists;
  std::function<void(const std::string& text)> securityEvent;
  std::function<std::vector<std::string>()> recentCommands;    // the remote commands served this run
  std::function<std::vector<std::string>()> removableVolumes;  // the removable volumes mounted now
  std::function<core::HtmlTagValues()> htmlTagBase;            // the program's part of the page tags
  // The command server's handler asked in process (the lock page's unlock form).
  std::function<core::HttpReply(const std::string& target)> localRequest;
  // Hands a command to the lock's queue (a page's command link).
  std::function<bool(core::LockCommand command)> postCommand;
  // The command channel's certificate fingerprint ("AB:CD:..."); empty: plain HTTP only.
  std::string tlsFingerprint = {};
};

// Makes the lock screen of each lock (main thread). The window is shown by the session's Startup
// (LockWindows::ShowLockScreen) and destroyed by the controller after the lock ends.
class LockScreenFactory {
 public:
  virtual ~LockScreenFactory() = default;
  virtual std::unique_ptr<core::LockShell> Create(const ShellContext& context) = 0;
  // The black covers kept ready over every monitor: shown the moment a lock is asked for, before
  // its lock screen is built, and hidden at the lock's end. A shell that keeps none has nothing to do.
  virtual void ShowReadyCovers() {}
  virtual void HideReadyCovers() {}
  // The layout browser of HTML layouts inside `shell` (made by Create above); null where this
  // program has no browser engine (HTML layouts then fall back to the SLF layout). Destroyed before
  // the shell.
  virtual std::unique_ptr<core::LayoutBrowser> CreateLayoutBrowser(const ShellContext& context,
                                                                   core::LockShell& shell) {
    (void)context;
    (void)shell;
    return nullptr;
  }
};

}  // namespace brivak::app
