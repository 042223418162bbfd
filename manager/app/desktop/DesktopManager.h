// The manager on a desktop without its own window: the controller runs with its web server on,
// an icon in the notification area offers "Open console" and "Quit", and the console opens in the
// browser with a one-time sign-in link to 127.0.0.1 (at the start and from the icon's menu). Its
// login (what its own requests to lockers carry, what the links sign in as) is that of -login FILE,
// or else the first administrator who signs in on this computer (or sets the first password). The
// browser is the setting `browsercommand` (a command line; "%1" or the end takes the address), or
// the system's browser when it is blank.
//
// The icon, the loop and the system's browser come from a DesktopShell (Windows: manager/win32ui);
// everything else is decided here, the same on every system.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "manager/app/service/ManagerCommandLine.h"

namespace brivak::manager::app {

// The desktop's part. Run, Quit and the callbacks run on the thread that called RunDesktop.
class DesktopShell {
 public:
  struct Menu {
    std::function<void()> openConsole;
    std::function<void()> quit;
  };
  virtual ~DesktopShell() = default;
  // Runs `task` on the loop's thread, in order. Any thread.
  virtual void Post(std::function<void()> task) = 0;
  // Shows the icon with `menu`; false when it cannot be shown (the program goes on without it).
  virtual bool ShowIcon(const std::string& hint, Menu menu) = 0;
  // Runs the loop until Quit (or the system ends the session).
  virtual void Run() = 0;
  virtual void Quit() = 0;
  // Opens `url` in the system's browser; false when that failed.
  virtual bool OpenInSystemBrowser(const std::string& url) = 0;
  // Tells the user something went wrong where no console is to be seen (a message box).
  virtual void ShowError(const std::string& text) = 0;
};

// The desktop program: 0 after Quit, 1 when it could not start.
int RunDesktop(const ManagerCommandLine& commandLine, DesktopShell& shell, std::ostream& out,
               std::ostream& err);

}  // namespace brivak::manager::app
