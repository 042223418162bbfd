/*
 * Builds each lock's Win32LockScreen by copying the shell context's references, values and
 * callbacks into a Win32LockPorts, together with the factory's own main loop, keyboard guard and
 * front keeper.
 */
#include "proj/win32ui/Win32LockScreenFactory.h"

#include "proj/app/ScreenSaverControl.h"
#include "proj/win32ui/Win32LockScreen.h"

namespace brivak::win32ui {

std::unique_ptr<core::LockShell> Win32LockScreenFactory::Create(const app::ShellContext& shell) {
  Win32LockPorts ports{shell.log, shell.clock, loop_, shell.settings, shell.users, shell.reporter};
  ports.dataFolder = shell.values.appData;
  ports.captionTags = {{"%COMPUTERNAME%", shell.values.theLocalHost},
                       {"%WINUSERNAME%", shell.values.WinUsername}};
  ports.plugins = shell.plugins;
  ports.guard = guard_;
  ports.front = front_;
  ports.storePasswordHash = shell.storePasswordHash;
  ports.iniMode = shell.values.INI_MODE;
  ports.requestExit = shell.exitProgram;
  ports.applyOptions = shell.applyOptions;
  ports.theLocalIP = shell.values.theLocalIP;
  ports.theLocalHost = shell.values.theLocalHost;
  ports.tlsFingerprint = shell.tlsFingerprint;
  // With no screen-saver control, screenSavers stays empty and the lock menu's submenu is empty;
  // otherwise the lambda keeps the raw pointer, which must stay valid while the lock screen can
  // open its menu, and asks it for the entries on each call.
  if (app::ScreenSaverControl* savers = shell.savers)
    ports.screenSavers = [savers] { return savers->MenuEntries(); };
  return std::make_unique<Win32LockScreen>(std::move(ports));
}

}  // namespace brivak::win32ui
