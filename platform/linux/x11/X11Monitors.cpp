#include "platform/linux/x11/X11Monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace brivak::platform {

namespace {

// RandR's first event code on `display`, -1 without RandR 1.5.
int RandR15EventBase(_XDisplay* display) {
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (display == nullptr || !XRRQueryExtension(display, &eventBase, &errorBase) ||
      !XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 5)) {
    return -1;
  }
  return eventBase;
}

}  // namespace

std::vector<X11Monitor> ReadX11Monitors(_XDisplay* display) {
  std::vector<X11Monitor> monitors;
  if (RandR15EventBase(display) < 0) return monitors;
  int count = 0;
  XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  if (info == nullptr) return monitors;
  for (int i = 0; i < count; ++i) {
    X11Monitor monitor;
    if (char* name = XGetAtomName(display, info[i].name)) {
      monitor.name = name;
      XFree(name);
    }
    monitor.left = info[i].x;
    monitor.top = info[i].y;
    monitor.width = info[i].width;
    monitor.height = info[i].height;
    monitor.primary = info[i].primary != 0;
    monitors.push_back(std::move(monitor));
  }
  XRRFreeMonitors(info);
  return monitors;
}

std::unique_ptr<X11MonitorWatch> X11MonitorWatch::Open() {
  X11DisplayPtr display = OpenX11Display();
  const int eventBase = RandR15EventBase(display.get());
  if (eventBase < 0) return nullptr;
  // A monitor set by a client (xrandr --setmonitor) is told only by the root window's
  // ConfigureNotify; outputs and modes by RandR's own events.
  XSelectInput(display.get(), DefaultRootWindow(display.get()), StructureNotifyMask);
  XRRSelectInput(display.get(), DefaultRootWindow(display.get()),
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  XFlush(display.get());
  return std::unique_ptr<X11MonitorWatch>(new X11MonitorWatch(std::move(display), eventBase));
}

X11MonitorWatch::X11MonitorWatch(X11DisplayPtr display, int eventBase)
    : display_(std::move(display)), eventBase_(eventBase), seen_(ReadX11Monitors(display_.get())) {}

X11MonitorWatch::~X11MonitorWatch() = default;

int X11MonitorWatch::EventFd() const {
  return ConnectionNumber(display_.get());
}

bool X11MonitorWatch::Pump() {
  // Reading the monitors is a round trip that can queue further events in Xlib (where the
  // descriptor no longer shows them): the queue is emptied again until nothing new came.
  bool changed = false;
  for (;;) {
    bool randr = false;
    while (XPending(display_.get()) > 0) {
      XEvent event;
      XNextEvent(display_.get(), &event);
      if (event.type == ConfigureNotify || event.type == eventBase_ + RRScreenChangeNotify ||
          event.type == eventBase_ + RRNotify) {
        XRRUpdateConfiguration(&event);
        randr = true;
      }
    }
    if (!randr) return changed;
    std::vector<X11Monitor> now = ReadX11Monitors(display_.get());
    if (now != seen_) {
      seen_ = std::move(now);
      changed = true;
    }
  }
}

}  // namespace brivak::platform
