/*
 * Builds the single platform bundle the headless manager uses, picking the Win32 or Linux
 * implementations at compile time. The concrete class sits in an unnamed namespace, so
 * MakeHeadlessPlatform is the only way to create one. Each bundle owns its paths, file system,
 * clock, process, system-information and terminal objects as members and hands out references to
 * them, so those references are valid only while the bundle lives. Registries work differently:
 * every OpenRegistry call builds a new store that the caller owns.
 */
#include "manager/app/HeadlessPlatform.h"

#if defined(_WIN32)
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Paths.h"
#include "platform/win32/Win32Processes.h"
#include "platform/win32/Win32RegistryStore.h"
#include "platform/win32/Win32SystemInfo.h"
#include "platform/win32/Win32Terminal.h"
#else
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxPaths.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxRegistryStore.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/linux/LinuxTerminal.h"
#endif

namespace brivak::manager::app {

namespace {

#if defined(_WIN32)

class Win32HeadlessPlatform : public HeadlessPlatform {
 public:
  const platform::Paths& Paths() const override { return paths_; }
  platform::FileSystem& Files() override { return files_; }
  const platform::Clock& Clock() const override { return clock_; }
  platform::Processes& Processes() override { return processes_; }
  const platform::SystemInfo& System() const override { return system_; }
  platform::Terminal& Terminal() override { return terminal_; }
  // Builds a new store on each call from a fixed list of two key names.
  std::unique_ptr<platform::RegistryStore> OpenRegistry() override {
    return std::make_unique<platform::Win32RegistryStore>(
        std::vector<std::string>{"Software\\Morvane\\Brivak Manager", "Brivak 3.0"});
  }

 private:
  platform::Win32Paths paths_;
  platform::Win32FileSystem files_;
  platform::Win32Clock clock_;
  platform::Win32Processes processes_;
  platform::Win32SystemInfo system_;
  platform::Win32Terminal terminal_;
};

#else

class LinuxHeadlessPlatform : public HeadlessPlatform {
 public:
  const platform::Paths& Paths() const override { return paths_; }
  platform::FileSystem& Files() override { return files_; }
  const platform::Clock& Clock() const override { return clock_; }
  platform::Processes& Processes() override { return processes_; }
  const platform::SystemInfo& System() const override { return system_; }
  platform::Terminal& Terminal() override { return terminal_; }
  // The Linux store gets this bundle's file system object and an INI path under the config root.
  // For example, a ConfigRoot() of "/home/u/.config" gives "/home/u/.config/brivak/registry.ini".
  std::unique_ptr<platform::RegistryStore> OpenRegistry() override {
    return std::make_unique<platform::LinuxRegistryStore>(files_,
                                                          paths_.ConfigRoot() + "/brivak/registry.ini");
  }

 private:
  platform::LinuxPaths paths_;
  platform::LinuxFileSystem files_;
  platform::LinuxClock clock_;
  platform::LinuxProcesses processes_;
  platform::LinuxSystemInfo system_;
  platform::LinuxTerminal terminal_;
};

#endif

}  // namespace

// Each call builds a fresh bundle that the caller owns.
std::unique_ptr<HeadlessPlatform> MakeHeadlessPlatform() {
#if defined(_WIN32)
  return std::make_unique<Win32HeadlessPlatform>();
#else
  return std::make_unique<LinuxHeadlessPlatform>();
#endif
}

}  // namespace brivak::manager::app
