// Entry of brivak3: decides what this process is (stop requester, forwarder to the running instance,
// or the instance), then runs the instance: the tray controller on Qt's event loop, the tray icon
// and console, the lock screen windows, the global hotkey and the input grabs on the X display.
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/SaveLeftovers.h"
#include "platform/linux/dbus/DBusDesktopNotifier.h"
#include "platform/linux/dbus/DBusNetworkSwitch.h"
#include "platform/linux/dbus/DBusPowerActions.h"
#include "platform/linux/dbus/DBusPowerEvents.h"
#include "platform/linux/dbus/DBusSessionLock.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxDesktopSettings.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxInstanceChannel.h"
#include "platform/linux/LinuxInstanceLock.h"
#include "platform/linux/LinuxLockWatchdog.h"
#include "platform/linux/LinuxPaths.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxRegistryStore.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/MountTable.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11DesktopWindows.h"
#include "platform/linux/x11/X11FrontKeeper.h"
#include "platform/linux/x11/X11HotkeyRegistrar.h"
#include "platform/linux/x11/X11IdleSource.h"
#include "platform/linux/x11/X11InputGuard.h"
#include "platform/linux/x11/X11MonitorPower.h"
#include "platform/linux/x11/X11SaverPreview.h"
#include "proj/app/StartupRegistration.h"
#include "proj/app/TrayController.h"
#include "proj/core/logs/Diagnostics.h"
#include "proj/core/entry/EntryRole.h"
#include "proj/core/idle/SaverPreview.h"
#include "proj/ui/dialogs/AdministrationWindows.h"
#include "proj/ui/tray/AppInputFilter.h"
#include "proj/ui/lockscreen/QtLockScreenFactory.h"
#include "proj/ui/tray/QtMainLoop.h"
#include "proj/ui/lockscreen/SaverWindows.h"
#include "proj/ui/tray/TfrmBrivak.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build only: the browser engine (Chromium inside libQt6WebEngineCore, not built with
// the sanitizer) frees some of its own objects through a pointer to a base of another size, for
// example when a render process ends; the allocator's size check is process-wide and would end the
// locker there. Every other check stays on.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
#endif

namespace {

using namespace brivak;

// Termination signals end the instance the way the end of the desktop session does; while locked
// they hand the lock over to the watchdog. They are taken by one thread with sigwait, so no code
// runs inside a signal handler. SIGUSR1 only wakes that thread for its own end: a stray one
// changes nothing.
class SignalWatch {
 public:
  explicit SignalWatch(app::MainLoop& loop, app::TrayController& tray) {
    thread_ = std::thread([this, &loop, &tray] {
      sigset_t set = Watched();
      for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0 || stopping_.load()) return;
        if (sig == SIGUSR1) continue;
        loop.Post([&tray] { tray.OnTerminationRequest(); });
      }
    });
  }
  ~SignalWatch() {
    stopping_ = true;
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
  }
  // Blocks the watched signals in the calling thread and the threads it starts afterwards.
  static void BlockInThisThread() {
    sigset_t set = Watched();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signal(SIGPIPE, SIG_IGN);
  }

 private:
  static sigset_t Watched() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&set, sig);
    return set;
  }
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// An exception that escapes an event handler is written to the console as "EX:" + its message and
// the program goes on (Qt's loop must never see it).
class BrivakApplication final : public QApplication {
 public:
  BrivakApplication(int& argc, char** argv, core::Diagnostics& diagnostics)
      : QApplication(argc, argv), diagnostics_(diagnostics) {}
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      diagnostics_.Mem(std::string("EX: ") + e.what());
    } catch (...) {
      diagnostics_.Mem("EX: unknown exception");
    }
    return false;
  }

 private:
  core::Diagnostics& diagnostics_;
};

// Registers nothing: the desktop has no X connection for key grabs.
class NoHotkeys final : public platform::HotkeyRegistrar {
 public:
  void SetCallback(Callback) override {}
  bool Register(int, std::uint32_t, std::uint32_t) override { return false; }
  void Unregister(int) override {}
  void UnregisterAll() override {}
  bool IsRegistered(int) const override { return false; }
  int EventFd() const override { return -1; }
  int Pump() override { return 0; }
};

// The locker needs an X11 desktop: Qt's xcb platform (unless another one is asked for by name, as
// tests do) and a display that answers. Qt itself would end the process without a clear word.
bool DisplayAvailable(std::string& why) {
  const char* platformName = std::getenv("QT_QPA_PLATFORM");
  if (platformName != nullptr && *platformName != '\0' && std::string(platformName) != "xcb") return true;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    why = "no X11 display (DISPLAY is not set)";
    return false;
  }
  if (!platform::OpenX11Display(display)) {
    why = std::string("cannot open the X11 display ") + display;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // No debugger or core file of the user's reads the lock's memory or steers it (the watchdog
  // connection makes us dumpable for its peer check only).
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  SignalWatch::BlockInThisThread();
  const std::vector<std::string> args(argv + 1, argv + argc);

  platform::LinuxPaths paths;
  platform::LinuxClock clock;
  platform::LinuxSystemInfo system;
  platform::LinuxProcesses processes;
  platform::LinuxMediaWatch media;

  std::string appData;
  std::string configRoot;
  try {
    appData = app::AppDataFolder(paths);
    configRoot = paths.ConfigRoot();
  } catch (const std::exception& e) {
    std::cerr << "brivak3: " << e.what() << "\n";
    return 1;
  }

  platform::LinuxFileSystem files;
  core::Diagnostics diagnostics(clock, files, appData);
  diagnostics.SetEcho(&std::cout);

  // The instance lock and its socket live in the runtime folder, else in the data folder.
  std::error_code ignored;
  std::string lockDir = paths.RuntimeDir();
  if (lockDir.empty()) {
    lockDir = appData.substr(0, appData.size() - 1);
    std::error_code ec;
    std::filesystem::create_directories(lockDir, ec);
  }
  platform::LinuxInstanceLock lock(lockDir + "/brivak3.lock");
  platform::LinuxInstanceChannel channel(lockDir + "/brivak3.sock");
  const std::string registryPath = configRoot + "/brivak/registry.ini";
  platform::LinuxRegistryStore registry(files, registryPath);
  // The log-on entry of StartupMode: the XDG autostart entry or the systemd user unit.
  app::StartupRegistration startupRegistration(
      {registry, processes, diagnostics, paths.ExecutablePath(), paths.ConfigRoot(), paths.RuntimeDir()});
  // The watchdog beside the program starts this program again, with the same arguments.
  std::vector<std::string> lockerArgv{std::filesystem::read_symlink("/proc/self/exe", ignored).string()};
  lockerArgv.insert(lockerArgv.end(), args.begin(), args.end());
  platform::LinuxLockWatchdog watchdog(lockDir + "/brivak3-watchdog.sock", paths.ExecutableDir() + "brivak3-watchdog",
                                       lockerArgv);

  // The instance's parts, made only when this process is the instance (a stop requester or a
  // forwarder needs no display). Destroyed in reverse order below.
  int qtArgc = argc;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "xcb");
  std::unique_ptr<BrivakApplication> application;
  std::unique_ptr<ui::QtMainLoop> loop;
  std::unique_ptr<platform::HotkeyRegistrar> hotkeys;
  std::unique_ptr<platform::InputGuard> guard;
  std::unique_ptr<platform::FrontKeeper> front;
  std::unique_ptr<platform::X11IdleSource> idle;
  std::unique_ptr<ui::AppInputFilter> inputFilter;
  std::unique_ptr<platform::DBusPowerEvents> power;
  std::unique_ptr<ui::SaverWindows> savers;
  std::unique_ptr<platform::DBusPowerActions> powerActions;
  std::unique_ptr<platform::DBusNetworkSwitch> networkSwitch;
  std::unique_ptr<platform::MonitorPower> monitorPower;
  platform::LinuxDesktopSettings desktopSettings;
  std::unique_ptr<platform::X11DesktopWindows> desktopWindows;
  std::unique_ptr<platform::DBusSessionLock> sessionLock;
  std::unique_ptr<platform::DBusDesktopNotifier> notifier;
  std::unique_ptr<ui::QtLockScreenFactory> lockScreens;
  std::unique_ptr<app::TrayController> tray;
  std::unique_ptr<ui::AdministrationWindows> administration;
  std::unique_ptr<ui::TfrmBrivak> trayWindow;
  std::unique_ptr<QSocketNotifier> hotkeyNotifier;
  bool started = false;
  bool noDisplay = false;

  core::EntryPorts ports{
      .WL = [&](std::string_view text) { diagnostics.WL(text); },
      .lock = lock,
      .channel = channel,
      // No launcher of ours paints previews on this platform, so none is ever up already.
      .previewWindowExists = [] { return false; },
      .runPreview = [&] { return platform::PaintSaverPreview(core::PreviewWindowId(args)); },
      .createInstance =
          [&] {
            std::string why;
            if (!DisplayAvailable(why)) {
              std::cerr << "brivak3: " << why << "; the locker needs an X11 desktop.\n";
              noDisplay = true;
              return;
            }
            // Chromium's sandbox cannot run in a root process: the browser engine goes without it
            // then, and only then.
            if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
              qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
              diagnostics.Mem("Running as root: the browser engine's sandbox is off");
            }
            // The locker draws nothing with OpenGL, and the layout browser draws in software: no GL
            // driver is loaded for the whole run only because of the browser engine (it would probe
            // OpenGL and keep the driver, tens of MB, in memory). The engine, loaded at the first lock
            // (ui/lockscreen/BrowserModule.h), still asks for the application's shared context, which only
            // the application's construction makes: it is made here, and without a GL integration it stays an
            // empty object.
            QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
            if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
              qputenv("QT_XCB_GL_INTEGRATION", "none");
            if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
            if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
              qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
            }
            // The registry form's temporary files that a crashed save left, taken under its save
            // lock: the manager saves the same file.
            ReportSaveLeftovers(RemoveSaveLeftovers(files, registryPath, registryPath + ".lock"),
                                diagnostics);
            application = std::make_unique<BrivakApplication>(qtArgc, argv, diagnostics);
            QApplication::setQuitOnLastWindowClosed(false);
            loop = std::make_unique<ui::QtMainLoop>();
            loop->SetErrorHandler([&](const std::string& message) { diagnostics.Mem("EX: " + message); });

            // The grabs go through Qt's own connection: grabbed keys must reach the lock screen.
            _XDisplay* qtDisplay = nullptr;
            if (auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>()) {
              qtDisplay = x11->display();
            }
            guard = platform::X11InputGuard::Borrow(qtDisplay);
            hotkeys = qtDisplay ? platform::X11HotkeyRegistrar::Open() : nullptr;
            if (!hotkeys) hotkeys = std::make_unique<NoHotkeys>();
            if (hotkeys->EventFd() >= 0) {
              hotkeyNotifier = std::make_unique<QSocketNotifier>(hotkeys->EventFd(), QSocketNotifier::Read);
              QObject::connect(hotkeyNotifier.get(), &QSocketNotifier::activated, [&] { hotkeys->Pump(); });
            }
            xcb_connection_t* qtXcb = nullptr;
            if (auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>()) {
              qtXcb = x11->connection();
            }
            front = platform::X11FrontKeeper::Open(qtDisplay, qtXcb);
            lockScreens = std::make_unique<ui::QtLockScreenFactory>(guard.get(), front.get());
            // The session's idle time; without an X display (offscreen tests) it reads 0.
            if (qtDisplay) idle = platform::X11IdleSource::Open();
            power = std::make_unique<platform::DBusPowerEvents>();
            savers = std::make_unique<ui::SaverWindows>(diagnostics);
            powerActions = std::make_unique<platform::DBusPowerActions>();
            networkSwitch = std::make_unique<platform::DBusNetworkSwitch>();
            if (qtDisplay) monitorPower = platform::X11MonitorPower::Open();  // the DISPLAY Qt uses
            if (qtDisplay) desktopWindows = platform::X11DesktopWindows::Open();
            sessionLock = std::make_unique<platform::DBusSessionLock>();
            tray = std::make_unique<app::TrayController>(app::TrayPorts{paths,
                                                                        system,
                                                                        clock,
                                                                        registry,
                                                                        processes,
                                                                        diagnostics,
                                                                        *loop,
                                                                        app::RemotePorts{},
                                                                        *lockScreens,
                                                                        *hotkeys,
                                                                        files,
                                                                        idle.get(),
                                                                        &media,
                                                                        power.get(),
                                                                        &watchdog,
                                                                        savers.get(),
                                                                        powerActions.get(),
                                                                        networkSwitch.get(),
                                                                        monitorPower.get(),
                                                                        &desktopSettings,
                                                                        desktopWindows.get(),
                                                                        sessionLock.get(),
                                                                        &startupRegistration});
            inputFilter = std::make_unique<ui::AppInputFilter>(tray->IdleDetector());
            application->installEventFilter(inputFilter.get());
            administration = std::make_unique<ui::AdministrationWindows>(
                ui::AdministrationPorts{[&] { return tray->Shell(); },
                                        processes,
                                        [&] { return ui::PromptContext(tray->Shell()); },
                                        {},
                                        {},
                                        {},
                                        {}});
            lockScreens->SetAdministration(administration.get());
            notifier = std::make_unique<platform::DBusDesktopNotifier>();
            trayWindow = std::make_unique<ui::TfrmBrivak>(
                ui::TrayWindowPorts{*tray,
                                    diagnostics,
                                    processes,
                                    [&] { return ui::PromptContext(tray->Shell()); },
                                    {},
                                    {},
                                    *administration,
                                    notifier.get()});

            channel.Listen([&](const platform::InstanceMessage& message) {
              loop->Post([&tray, message] { tray->OnInstanceMessage(message); });
            });
            try {
              tray->FormCreate(args);
              started = true;
            } catch (const std::exception& e) {
              diagnostics.Mem(std::string("EX: ") + e.what());
              return;
            }
            trayWindow->AfterFormCreate();
            hotkeys->Pump();  // registration round trips may have queued events already
          },
  };
  const core::EntryResult entry = core::RunEntry(args, ports);
  if (!entry.continueAsInstance) return entry.exitCode;
  int status = 0;
  if (started) {
    SignalWatch signalWatch(*loop, *tray);
    QApplication::exec();
  } else {
    status = 1;
  }
  channel.StopListening();
  hotkeyNotifier.reset();
  trayWindow.reset();
  notifier.reset();
  if (application && inputFilter) application->removeEventFilter(inputFilter.get());
  inputFilter.reset();
  administration.reset();
  tray.reset();
  networkSwitch.reset();
  monitorPower.reset();
  desktopWindows.reset();
  sessionLock.reset();
  powerActions.reset();
  power.reset();
  savers.reset();  // the servers and any lock screen go first
  lockScreens.reset();
  front.reset();
  guard.reset();
  idle.reset();
  hotkeys.reset();
  loop.reset();
  application.reset();
  return noDisplay ? 1 : status;
}
