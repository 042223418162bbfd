/*
 * Builds the system services for the build's target, the Win32 ones on Windows and the Linux ones
 * elsewhere, chosen at compile time. One class template, Services, holds one object of each
 * service type by value and returns references to them through the HeadlessPlatform interface, so
 * each reference stays valid while the returned object lives. The settings store is not held. Each
 * OpenRegistry call makes a new store through MakeRegistry, which on Linux names a file under the
 * configuration root and on Windows hands two names to Win32RegistryStore.
 */
#include "manager/app/headless/HeadlessPlatform.h"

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
// The Windows store needs neither the file service nor the paths, so both parameters stay unnamed
// and the signature matches the Linux one.
std::unique_ptr<platform::RegistryStore> MakeRegistry(platform::FileSystem&, const platform::Paths&) {
  return std::make_unique<platform::Win32RegistryStore>(
      std::vector<std::string>{"Software\\Morvane\\Brivak Manager", "Brivak 3.0"});
}
#else
// The Linux store works through the platform's own file service, on a file at ConfigRoot() +
// "/brivak/registry.ini".
std::unique_ptr<platform::RegistryStore> MakeRegistry(platform::FileSystem& files,
                                                      const platform::Paths& paths) {
  return std::make_unique<platform::LinuxRegistryStore>(files, paths.ConfigRoot() + "/brivak/registry.ini");
}
#endif

template <typename PathsT, typename FilesT, typename ClockT, typename ProcessesT, typename SystemT,
          typename TerminalT>
class Services : public HeadlessPlatform {
 public:
  const platform::Paths& Paths() const override { return paths_; }
  platform::FileSystem& Files() override { return files_; }
  const platform::Clock& Clock() const override { return clock_; }
  platform::Processes& Processes() override { return processes_; }
  const platform::SystemInfo& System() const override { return system_; }
  platform::Terminal& Terminal() override { return terminal_; }
  // Makes a new store on every call and hands ownership to the caller; two calls give two separate
  // store objects.
  std::unique_ptr<platform::RegistryStore> OpenRegistry() override { return MakeRegistry(files_, paths_); }

 private:
  // The services are default-constructed in declaration order, from paths_ to terminal_, and none
  // of them gets another at construction.
  PathsT paths_;
  FilesT files_;
  ClockT clock_;
  ProcessesT processes_;
  SystemT system_;
  TerminalT terminal_;
};

}  // namespace

// Only one of the two branches is compiled; the caller sees only the HeadlessPlatform interface.
std::unique_ptr<HeadlessPlatform> MakeHeadlessPlatform() {
#if defined(_WIN32)
  return std::make_unique<
      Services<platform::Win32Paths, platform::Win32FileSystem, platform::Win32Clock,
               platform::Win32Processes, platform::Win32SystemInfo, platform::Win32Terminal>>();
#else
  return std::make_unique<
      Services<platform::LinuxPaths, platform::LinuxFileSystem, platform::LinuxClock,
               platform::LinuxProcesses, platform::LinuxSystemInfo, platform::LinuxTerminal>>();
#endif
}

}  // namespace brivak::manager::app
