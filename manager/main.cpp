// brivakmanager: the manager of many lockers. "-headless" runs it without a window (see --help).
#include <iostream>
#include <string>
#include <vector>

#include "manager/app/headless/Headless.h"
#include "manager/app/headless/HeadlessShell.h"
#include "manager/app/headless/KeyCommands.h"
#include "manager/app/service/ManagerCommandLine.h"
#if defined(BRIVAK_MANAGER_WINDOW)
#include "manager/ui/ManagerWindowMain.h"
#endif
#if defined(BRIVAK_MANAGER_TRAY)
#include "manager/app/desktop/DesktopManager.h"
#include "manager/win32ui/Win32TrayShell.h"
#endif

int main(int argc, char** argv) {
  using namespace brivak::manager::app;
  // argv[0], the program name, is skipped.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ManagerCommandLine commandLine = ParseManagerCommandLine(args);
  // A bad command line prints the error and the help text to stderr and exits with 2; --help
  // prints the same help to stdout and exits with 0.
  if (!commandLine.error.empty()) {
    std::cerr << "brivakmanager: " << commandLine.error << "\n"
              << ManagerHelpText() << HeadlessCommandsHelp();
    return 2;
  }
  if (commandLine.help) {
    std::cout << ManagerHelpText() << HeadlessCommandsHelp();
    return 0;
  }
  // Key commands take precedence over -headless, and both return before any window code is
  // reached.
  if (WantsKeyCommand(commandLine)) return RunKeyCommands(commandLine, std::cout, std::cerr);
  if (commandLine.headless) return RunHeadless(commandLine, std::cout, std::cerr);

  // ---- The window ----
#if defined(BRIVAK_MANAGER_WINDOW)
  return brivak::manager::RunWindow(commandLine, argc, argv);
#elif defined(BRIVAK_MANAGER_TRAY)
  // The notification-area icon, and the console in the browser.
  brivak::manager::win32ui::Win32TrayShell shell;
  // The tray shell lives on main's stack, so it outlasts the whole desktop run.
  return RunDesktop(commandLine, shell, std::cout, std::cerr);
#else
  // This build can only run headless or key commands. The exit code 2 matches a bad command line.
  std::cerr << "brivakmanager: this build has no window; start it with -headless (see --help).\n";
  return 2;
#endif
}
