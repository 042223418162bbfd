/*
 * Lists, describes and acts on the desktop's top-level windows over Xlib. It uses EWMH root
 * properties when a window manager answers and the raw window tree when none does. WindowManager
 * checks the supporting-check window before any path relies on EWMH. The actions send their
 * requests inside an X11ErrorTrap and report success as no X error after a sync. LongProperty and
 * TextProperty return empty results on any failure, so a vanished window reads as having no
 * properties.
 */
#include "platform/linux/x11/X11DesktopWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

namespace brivak::platform {

namespace {

// only_if_exists is False, so an unknown name is created on the server instead of yielding None.
Atom Intern(Display* d, const char* name) {
  return XInternAtom(d, name, False);
}

// The items of a 32-bit property (CARDINAL, WINDOW, ATOM), empty when it is missing.
std::vector<unsigned long> LongProperty(Display* d, Window w, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // At most 4096 32-bit items are read (the length counts 32-bit units), and the rest of a longer
  // property is dropped. A missing property, a wrong type or a request error leaves `values`
  // empty.
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data) ==
          Success &&
      data && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);  // Xlib hands 32-bit items as longs
    values.assign(items, items + count);
  }
  // `data` is freed on every path, also when the format does not match.
  if (data) XFree(data);
  return values;
}

std::string TextProperty(Display* d, Window w, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The 1024 is counted in 32-bit units, so up to 4096 bytes of text. For format 8, `count` is the
  // byte count, and embedded NULs are kept, which Describe needs for WM_CLASS.
  if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actualType, &format, &count, &after, &data) ==
          Success &&
      data && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return text;
}

// Builds an EWMH client message about `window` and sends it to the root with the substructure
// masks, where window managers receive such requests. data.l[3] and l[4] stay zero from the
// memset.
void SendToRoot(Display* d, Window window, Atom message, long l0, long l1, long l2) {
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = message;
  event.xclient.format = 32;
  event.xclient.data.l[0] = l0;
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

// Null when the display cannot be opened; otherwise the instance owns its own connection and
// closes it when destroyed.
std::unique_ptr<X11DesktopWindows> X11DesktopWindows::Open(const std::string& displayName) {
  X11DisplayPtr display = OpenX11Display(displayName);
  if (!display) return nullptr;
  return std::unique_ptr<X11DesktopWindows>(new X11DesktopWindows(std::move(display)));
}

unsigned long X11DesktopWindows::WindowManager() {
  Display* d = display_.get();
  const auto check = LongProperty(d, DefaultRootWindow(d), Intern(d, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
  // A missing property or a zero id means no EWMH window manager.
  if (check.empty() || check.front() == 0) return 0;
  // The check window may be gone, and reading its property would then raise BadWindow; the trap
  // catches that error.
  X11ErrorTrap trap(d);
  // A stale property of a window manager that has gone names a window that no longer exists.
  const auto self = LongProperty(d, check.front(), Intern(d, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
  // The check window must name itself. An error or a different id means the root property is
  // stale.
  if (trap.Sync() != 0 || self.empty() || self.front() != check.front()) return 0;
  return check.front();
}

TopLevelWindow X11DesktopWindows::Describe(unsigned long window) {
  Display* d = display_.get();
  TopLevelWindow info;
  info.id = window;
  // Prefers the UTF-8 _NET_WM_NAME and falls back to WM_NAME as STRING when the first is missing
  // or empty.
  info.title = TextProperty(d, window, Intern(d, "_NET_WM_NAME"), Intern(d, "UTF8_STRING"));
  if (info.title.empty()) info.title = TextProperty(d, window, XA_WM_NAME, XA_STRING);
  const std::string wmClass = TextProperty(d, window, XA_WM_CLASS, XA_STRING);
  // WM_CLASS holds instance and class as NUL-terminated strings. Example: "xterm\0XTerm\0" gives
  // wmInstance "xterm" and wmClass "XTerm"; with no NUL the whole value is the instance and
  // wmClass stays empty.
  const auto nul = wmClass.find('\0');
  info.wmInstance = wmClass.substr(0, nul);
  if (nul != std::string::npos) {
    const std::string rest = wmClass.substr(nul + 1);
    info.wmClass = rest.substr(0, rest.find('\0'));
  }
  const auto pid = LongProperty(d, window, Intern(d, "_NET_WM_PID"), XA_CARDINAL);
  // A window without _NET_WM_PID is never counted as ours.
  info.ours = !pid.empty() && static_cast<long>(pid.front()) == static_cast<long>(getpid());
  return info;
}

std::vector<TopLevelWindow> X11DesktopWindows::Windows() {
  Display* d = display_.get();
  // WindowManager makes its own trap, so it runs before this one is created; a second trap on the
  // same thread would wait on the mutex the first one holds.
  const bool windowManager = WindowManager() != 0;
  X11ErrorTrap trap(d);  // windows may vanish while we look at them (traps never nest)
  std::vector<TopLevelWindow> windows;
  const Window root = DefaultRootWindow(d);
  if (windowManager) {
    // _NET_CLIENT_LIST_STACKING is ordered bottom to top; _NET_CLIENT_LIST is used only when the
    // stacking list is empty.
    for (unsigned long w : LongProperty(d, root, Intern(d, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW)) {
      windows.push_back(Describe(w));
    }
    if (!windows.empty()) return windows;
    for (unsigned long w : LongProperty(d, root, Intern(d, "_NET_CLIENT_LIST"), XA_WINDOW))
      windows.push_back(Describe(w));
    return windows;
  }
  // Without a window manager, the root's children from XQueryTree stand for the top-level windows.
  // Only viewable windows that are not override-redirect are kept.
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, root, &rootReturn, &parent, &children, &count)) return windows;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A child destroyed after the query fails here and is skipped; its error is caught by the
    // trap.
    if (!XGetWindowAttributes(d, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.override_redirect) continue;
    windows.push_back(Describe(children[i]));
  }
  if (children) XFree(children);
  // The result is not needed because failures are already skipped. The trap's destructor also
  // syncs, so the early returns above keep their errors inside the trap as well.
  trap.Sync();
  return windows;
}

std::optional<TopLevelWindow> X11DesktopWindows::ActiveWindow() {
  Display* d = display_.get();
  // _NET_ACTIVE_WINDOW is only trusted when a running window manager has been confirmed.
  if (WindowManager() == 0) return std::nullopt;
  const auto active = LongProperty(d, DefaultRootWindow(d), Intern(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
  if (active.empty() || active.front() == 0) return std::nullopt;
  X11ErrorTrap trap(d);
  TopLevelWindow info = Describe(active.front());
  // Any error means the window vanished while it was being described, so no half-filled result is
  // returned.
  if (trap.Sync() != 0) return std::nullopt;
  return info;
}

// True only when a confirmed window manager lists _NET_CLOSE_WINDOW in _NET_SUPPORTED, which is
// what kNetCloseWindow relies on.
bool X11DesktopWindows::WindowManagerCloses() {
  Display* d = display_.get();
  if (WindowManager() == 0) return false;
  const Atom close = Intern(d, "_NET_CLOSE_WINDOW");
  for (unsigned long atom : LongProperty(d, DefaultRootWindow(d), Intern(d, "_NET_SUPPORTED"), XA_ATOM)) {
    if (atom == close) return true;
  }
  return false;
}

bool X11DesktopWindows::TakesDeleteWindow(std::uint64_t id) {
  Display* d = display_.get();
  // A vanished window raises BadWindow here, which the trap catches; such a window reads as not
  // taking WM_DELETE_WINDOW.
  X11ErrorTrap trap(d);
  const Atom deleteWindow = Intern(d, "WM_DELETE_WINDOW");
  for (unsigned long atom : LongProperty(d, id, Intern(d, "WM_PROTOCOLS"), XA_ATOM)) {
    if (atom == deleteWindow) return true;
  }
  return false;
}

// False when the server reported an error, for example BadWindow for a stale id. True only means
// the request was accepted, not that the window has closed.
bool X11DesktopWindows::Close(std::uint64_t id, CloseMethod method) {
  Display* d = display_.get();
  X11ErrorTrap trap(d);
  switch (method) {
    case CloseMethod::kNetCloseWindow:
      // Source 2: a pager or other tool acting for the user.
      SendToRoot(d, id, Intern(d, "_NET_CLOSE_WINDOW"), CurrentTime, 2, 0);
      break;
    // WM_DELETE_WINDOW goes straight to the client's window with no event mask; the client decides
    // whether and how to close.
    case CloseMethod::kDeleteWindow: {
      XEvent event;
      std::memset(&event, 0, sizeof event);
      event.xclient.type = ClientMessage;
      event.xclient.window = id;
      event.xclient.message_type = Intern(d, "WM_PROTOCOLS");
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(Intern(d, "WM_DELETE_WINDOW"));
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, id, False, NoEventMask, &event);
      break;
    }
    case CloseMethod::kKillClient:
      // XKillClient ends the connection of the client that created the window, which takes all of
      // that client's windows with it.
      XKillClient(d, id);
      break;
  }
  return trap.Sync() == 0;
}

bool X11DesktopWindows::Lower(std::uint64_t id) {
  Display* d = display_.get();
  const bool windowManager = WindowManager() != 0;
  X11ErrorTrap trap(d);
  // With a window manager the restack is requested from it; without one, XLowerWindow moves the
  // window to the bottom of the root's stack directly.
  if (windowManager) {
    // _NET_RESTACK_WINDOW: source 2, no sibling, detail Below (1): the bottom of its layer.
    SendToRoot(d, id, Intern(d, "_NET_RESTACK_WINDOW"), 2, None, Below);
  } else {
    XLowerWindow(d, id);
  }
  return trap.Sync() == 0;
}

bool X11DesktopWindows::Iconify(std::uint64_t id) {
  Display* d = display_.get();
  X11ErrorTrap trap(d);
  // XIconifyWindow sends a WM_CHANGE_STATE request to the root. Sync catches BadWindow, but the
  // window manager may still ignore the request.
  XIconifyWindow(d, id, DefaultScreen(d));
  return trap.Sync() == 0;
}

}  // namespace brivak::platform
