// Entry of brivak3.exe, the Windows locker: decides what this process is (stop requester, forwarder to
// the running instance, or the instance), then runs the instance: the tray controller on the UI
// thread's message loop, the lock screens of the Win32 interface, the global hotkey.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32DesktopSettings.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32FrontKeeper.h"
#include "platform/win32/Win32HotkeyRegistrar.h"
#include "platform/win32/Win32IdleSource.h"
#include "platform/win32/Win32InstanceChannel.h"
#include "platform/win32/Win32InputGuard.h"
#include "platform/win32/Win32LockWatchdog.h"
#include "platform/win32/Win32InstanceLock.h"
#include "platform/win32/Win32Paths.h"
#include "platform/win32/Win32Processes.h"
#include "platform/win32/Win32RegistryStore.h"
#include "platform/win32/Win32SystemInfo.h"
#include "platform/win32/Win32SystemServices.h"
#include "platform/win32/Win32ProcessList.h"
#include "platform/win32/Win32SaverFiles.h"
#include "platform/win32/Win32SystemRegistry.h"
#include "platform/win32/Win32TaskScheduler.h"
#include "platform/win32/WinText.h"
#include "proj/app/TrayController.h"
#include "proj/app/WindowsStartupRegistration.h"
#include "proj/core/entry/EntryRole.h"
#include "proj/core/idle/SaverPreview.h"
#include "proj/core/logs/Diagnostics.h"
#include "proj/win32ui/Win32LockScreenFactory.h"
#include "proj/win32ui/Win32LockerTray.h"
#include "proj/win32ui/Win32TrayWindows.h"
#include "proj/win32ui/Win32MainLoop.h"
#include "proj/win32ui/Win32SaverDisplay.h"
#include "proj/win32ui/Win32SaverPreview.h"

namespace {

using namespace brivak;

// The program's arguments as UTF-8, without the program's own name.
std::vector<std::string> Arguments() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(platform::win32::Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

// The end of the session, Ctrl+C or the console's close end the instance as the tray's "Exit" does;
// the handler runs on a thread of the system's and only posts.
app::MainLoop* g_signalLoop = nullptr;
app::TrayController* g_signalTray = nullptr;
BOOL WINAPI OnConsoleEvent(DWORD) {
  if (g_signalLoop == nullptr || g_signalTray == nullptr) return FALSE;
  app::TrayController* tray = g_signalTray;
  g_signalLoop->Post([tray] { tray->OnEndSession(); });
  return TRUE;
}

}  // namespace

int main() {
  const std::vector<std::string> args = Arguments();
  // WIC (the layouts' images) and the shell need COM on the UI thread.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  platform::Win32Paths paths;
  platform::Win32Clock clock;
  platform::Win32SystemInfo system;
  platform::Win32Processes processes;
  platform::Win32FileSystem files;
  platform::Win32IdleSource idle;
  platform::Win32DesktopSettings desktopSettings;  // the policies a lock changes and restores

  std::string appData;
  try {
    appData = app::AppDataFolder(paths);
  } catch (const std::exception& e) {
    std::cerr << "brivak3: " << e.what() << "\n";
    return 1;
  }
  core::Diagnostics diagnostics(clock, files, appData);
  diagnostics.SetEcho(&std::cout);

  platform::Win32InstanceLock lock;
  platform::Win32InstanceChannel channel;
  platform::Win32RegistryStore registry({"Brivak 3.0"});
  // The watchdog beside the program starts this program again, with the same arguments.
  std::vector<std::string> lockerArgv{platform::win32::NativePath(paths.ExecutablePath())};
  lockerArgv.insert(lockerArgv.end(), args.begin(), args.end());
  platform::Win32LockWatchdog watchdog(
      platform::win32::NativePath(paths.ExecutableDir() + "brivak3-watchdog.exe"), lockerArgv);

  // Start-up registration: the Run/RunOnce values, the scheduled task, the browser emulation value.
  platform::Win32SystemRegistry systemRegistry;
  platform::Win32TaskScheduler taskScheduler;
  // Screen savers: the system's .scr files, the process list of the idle saver's check.
  platform::Win32SaverFiles saverFiles;
  platform::Win32ProcessList processList;
  app::WindowsStartupRegistration startupRegistration({registry, systemRegistry, taskScheduler, diagnostics,
                                                       platform::win32::NativePath(paths.ExecutablePath()),
                                                       platform::Win32TaskScheduler::CurrentAccount(),
                                                       system.IsAdmin()});

  // The instance's parts, made only when this process is the instance. Destroyed in reverse order.
  std::unique_ptr<win32ui::Win32MainLoop> loop;
  std::unique_ptr<platform::HotkeyRegistrar> hotkeys;
  std::unique_ptr<platform::Win32InputGuard> guard;  // the keyboard hook, installed on this thread
  std::unique_ptr<win32ui::Win32LockScreenFactory> lockScreens;
  std::unique_ptr<win32ui::Win32SaverDisplay> saverDisplay;
  std::unique_ptr<app::TrayController> tray;
  std::unique_ptr<platform::Win32SystemServices> systemServices;  // reset after the tray, before the loop
  platform::Win32FrontKeeper frontKeeper;  // raises the lock's windows again while a lock lasts
  std::unique_ptr<win32ui::Win32TrayWindows> trayWindows;  // the windows behind the tray menu
  std::unique_ptr<win32ui::Win32LockerTray> trayIcon;      // the icon, its menu and the console
  bool started = false;

  core::EntryPorts ports{
      .WL = [&](std::string_view text) { diagnostics.WL(text); },
      .lock = lock,
      .channel = channel,
      .previewWindowExists = [] { return win32ui::LauncherPreviewExists(); },
      .runPreview = [&] { return win32ui::PaintSaverPreview(core::PreviewWindowId(args)); },
      .createInstance =
          [&] {
            loop = std::make_unique<win32ui::Win32MainLoop>();
            loop->SetErrorHandler([&](const std::string& message) { diagnostics.Mem("EX: " + message); });
            auto registrar = platform::Win32HotkeyRegistrar::Open();
            platform::Win32HotkeyRegistrar* hotkeyWindow = registrar.get();
            hotkeys = std::move(registrar);
            // WM_HOTKEY goes to the registrar's window; its Pump takes it there.
            if (hotkeyWindow != nullptr) {
              loop->AddFilter([hotkeyWindow](MSG& msg) {
                if (msg.message != WM_HOTKEY) return false;
                ::PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
                hotkeyWindow->Pump();
                return true;
              });
            }
            guard = std::make_unique<platform::Win32InputGuard>();
            lockScreens = std::make_unique<win32ui::Win32LockScreenFactory>(*loop, guard.get(), &frontKeeper);
            app::TrayPorts trayPorts{paths,        system,      clock, registry,
                                     processes,    diagnostics, *loop, app::RemotePorts{},
                                     *lockScreens, *hotkeys,    files, &idle};
            trayPorts.watchdog = &watchdog;
            trayPorts.startup = &startupRegistration;
            saverDisplay = std::make_unique<win32ui::Win32SaverDisplay>(*loop, processList);
            trayPorts.savers = saverDisplay.get();
            trayPorts.saverFiles = &saverFiles;
            trayPorts.desktopSettings = &desktopSettings;
            // Power events, drives, stand-by, monitors and network: their answers come back on this loop.
            systemServices = std::make_unique<platform::Win32SystemServices>(
                [l = loop.get()](std::function<void()> task) { l->Post(std::move(task)); });
            trayPorts.power = &systemServices->powerEvents;
            trayPorts.media = &systemServices->media;
            trayPorts.powerActions = &systemServices->powerActions;
            trayPorts.monitorPower = &systemServices->monitorPower;
            trayPorts.network = &systemServices->network;
            tray = std::make_unique<app::TrayController>(trayPorts);
            trayWindows = std::make_unique<win32ui::Win32TrayWindows>(*tray, *loop);
            try {  // without its windows the program still locks: the tray is not worth a refusal
              trayIcon = std::make_unique<win32ui::Win32LockerTray>(*tray, *loop, processes, diagnostics,
                                                                    *trayWindows);
              trayWindows->SetAuthorize([&trayIcon](const std::string& activity, int level) {
                return trayIcon && trayIcon->AskPassword(activity, level);
              });
            } catch (const std::exception& e) {
              diagnostics.Mem(std::string("EX: ") + e.what());
            }
            channel.Listen([&](const platform::InstanceMessage& message) {
              loop->Post([&tray, message] { tray->OnInstanceMessage(message); });
            });
            try {
              tray->FormCreate(args);
              started = true;
              if (trayIcon) trayIcon->AfterFormCreate();
            } catch (const std::exception& e) {
              diagnostics.Mem(std::string("EX: ") + e.what());
            }
          },
  };
  const core::EntryResult entry = core::RunEntry(args, ports);
  if (!entry.continueAsInstance) return entry.exitCode;
  if (started) {
    g_signalLoop = loop.get();
    g_signalTray = tray.get();
    ::SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
    loop->Run();
    ::SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
    g_signalLoop = nullptr;
    g_signalTray = nullptr;
  }
  channel.StopListening();
  trayIcon.reset();
  trayWindows.reset();
  tray.reset();
  systemServices.reset();
  saverDisplay.reset();
  lockScreens.reset();
  guard.reset();
  hotkeys.reset();
  loop.reset();
  ::CoUninitialize();
  return started ? 0 : 1;
}
