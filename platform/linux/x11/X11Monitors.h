// The monitors as the X server has them now (RandR 1.5 monitors). The toolkit's own screen list can
// lag behind the server: Qt 6.4 updates a monitor whose size changed in place without telling its
// screen objects, and passes RandR events to no event filter; so a lock asks the server itself and
// hears its changes on a connection of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/x11/X11Connection.h"

struct _XDisplay;  // Xlib's Display

namespace brivak::platform {

struct X11Monitor {
  std::string name;  // the monitor's name ("DP-1", or the name given with xrandr --setmonitor)
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool primary = false;

  bool operator==(const X11Monitor&) const = default;
};

// The active monitors of `display`'s default screen; empty when the server has no RandR 1.5 (or
// `display` is null). Call on the thread that owns `display`.
std::vector<X11Monitor> ReadX11Monitors(_XDisplay* display);

// Tells when the server's monitors change: the root window's ConfigureNotify and RandR's screen,
// crtc and output events, on a connection of its own. One thread: the owner calls Pump when
// EventFd is readable.
class X11MonitorWatch {
 public:
  // Null when there is no display or no RandR 1.5.
  static std::unique_ptr<X11MonitorWatch> Open();
  ~X11MonitorWatch();

  int EventFd() const;
  // Reads what waits; true when the monitors differ from those seen before.
  bool Pump();

 private:
  X11MonitorWatch(X11DisplayPtr display, int eventBase);

  X11DisplayPtr display_;
  int eventBase_;
  std::vector<X11Monitor> seen_;
};

}  // namespace brivak::platform
