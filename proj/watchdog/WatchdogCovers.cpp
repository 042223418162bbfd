/*
 * Keeps one black, override-redirect window sized to the root window, with an invisible cursor, on
 * its own X connection, and maps, raises or unmaps it on request. Grabs are a wish plus two held
 * flags: TakeGrabs sets the wish and clears the flags, Retry asks only for the grabs not yet held,
 * and ReleaseGrabs undoes only the held ones. HandleEvents drains the notifications selected on
 * the root, refits the cover when the root changes size and reports when a window other than the
 * cover was mapped, reconfigured or restacked. Open installs process-wide Xlib error handlers
 * before the constructor sends its first request.
 */
#include "proj/watchdog/WatchdogCovers.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <iostream>

namespace brivak::watchdog {

namespace {

// A failed request (a grab on a window going away) is not a reason to end: the watchdog goes on.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Without its display there is nothing left to cover.
int ConnectionLost(Display*) {
  std::cout << "brivak3-watchdog: the X display went away, ending" << std::endl;
  // The I/O error handler must not return to Xlib; _Exit also skips destructors and atexit
  // handlers, so nothing touches the dead connection again.
  std::_Exit(1);
}

}  // namespace

std::unique_ptr<WatchdogCovers> WatchdogCovers::Open(const std::string& displayName) {
  Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (display == nullptr) return nullptr;
  XSetErrorHandler(IgnoreError);
  XSetIOErrorHandler(ConnectionLost);
  return std::unique_ptr<WatchdogCovers>(new WatchdogCovers(display));
}

WatchdogCovers::WatchdogCovers(_XDisplay* display) : display_(display) {
  Display* d = display_;
  const int screen = DefaultScreen(d);
  root_ = RootWindow(d, screen);
  XSetWindowAttributes attributes{};
  // Override-redirect keeps the window manager from placing, decorating or reparenting the cover.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(d, screen);
  attributes.border_pixel = BlackPixel(d, screen);
  // The cover itself selects no events; the root's notifications come through the XSelectInput
  // below.
  attributes.event_mask = 0;
  // An invisible pointer over the cover.
  const char empty[1] = {0};
  // The same 1x1 bitmap serves as source and mask; it can be freed once the cursor is made from
  // it.
  Pixmap blank = XCreateBitmapFromData(d, root_, empty, 1, 1);
  XColor black{};
  attributes.cursor = XCreatePixmapCursor(d, blank, blank, &black, &black, 0, 0);
  XFreePixmap(d, blank);
  window_ = XCreateWindow(d, root_, 0, 0, static_cast<unsigned>(DisplayWidth(d, screen)),
                          static_cast<unsigned>(DisplayHeight(d, screen)), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask | CWCursor,
                          &attributes);
  XStoreName(d, window_, "Brivak watchdog cover");
  XClassHint hint{const_cast<char*>("brivak3-watchdog"), const_cast<char*>("Brivak3-watchdog")};
  XSetClassHint(d, window_, &hint);
  // Monitor changes resize the root window: the cover follows. Other windows mapped or restacked
  // may lie above the cover.
  XSelectInput(d, root_, StructureNotifyMask | SubstructureNotifyMask);
  // The window is created at the screen's size; the root's own geometry then decides its final
  // size.
  FitToRoot();
  // Waits for the server, so creation errors are handled (and ignored) before Open returns.
  XSync(d, False);
}

WatchdogCovers::~WatchdogCovers() {
  ReleaseGrabs();
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

void WatchdogCovers::FitToRoot() {
  XWindowAttributes root{};
  // A failed query leaves the cover at its last size.
  if (XGetWindowAttributes(display_, root_, &root) == 0) return;
  XMoveResizeWindow(display_, window_, 0, 0, static_cast<unsigned>(root.width), static_cast<unsigned>(root.height));
}

void WatchdogCovers::Map() {
  FitToRoot();
  XMapRaised(display_, window_);
  mapped_ = true;
  XSync(display_, False);
}

void WatchdogCovers::Raise() {
  // An unmapped cover is mapped instead, so Raise always leaves it mapped and fitted to the root.
  if (!mapped_) {
    Map();
    return;
  }
  XRaiseWindow(display_, window_);
  XSync(display_, False);
}

void WatchdogCovers::Unmap() {
  // Clearing the wish first stops later Retry calls from grabbing on an unmapped cover.
  ReleaseGrabs();
  XUnmapWindow(display_, window_);
  mapped_ = false;
  XSync(display_, False);
}

bool WatchdogCovers::TakeGrabs() {
  wantGrabs_ = true;
  keyboardHeld_ = pointerHeld_ = false;
  return Retry();
}

bool WatchdogCovers::Retry() {
  // Without a wish (before TakeGrabs or after ReleaseGrabs) nothing is requested.
  if (!wantGrabs_) return false;
  if (!keyboardHeld_) {
    // Each grab is asked for only while not held: if the keyboard succeeds and the pointer does
    // not, the next Retry requests only the pointer.
    keyboardHeld_ = XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
  }
  if (!pointerHeld_) {
    const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    // The pointer is confined to the cover, and None keeps the cover's own invisible cursor.
    pointerHeld_ = XGrabPointer(display_, window_, False, mask, GrabModeAsync, GrabModeAsync, window_, None,
                                CurrentTime) == GrabSuccess;
  }
  XFlush(display_);
  return GrabsHeld();
}

void WatchdogCovers::ReleaseGrabs() {
  // Without a wish nothing was taken, so a second call or the destructor sends no requests.
  if (!wantGrabs_) return;
  wantGrabs_ = false;
  if (keyboardHeld_) XUngrabKeyboard(display_, CurrentTime);
  if (pointerHeld_) XUngrabPointer(display_, CurrentTime);
  keyboardHeld_ = pointerHeld_ = false;
  XSync(display_, False);
}

int WatchdogCovers::Fd() const { return ConnectionNumber(display_); }

bool WatchdogCovers::HandleEvents() {
  bool other = false;
  // Events already read into Xlib's queue do not make the descriptor readable, so the queue is
  // drained completely rather than one event at a time.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (event.type) {
      case ConfigureNotify:
        // Root changes come from StructureNotifyMask, children's from SubstructureNotifyMask; the
        // cover's own reconfiguring is not counted.
        if (event.xconfigure.window == root_) {
          FitToRoot();
        } else if (event.xconfigure.window != window_) {
          other = true;
        }
        break;
      case MapNotify:
        // The cover's own mapping is excluded so that Map or Raise does not report itself; once
        // set, the result stays true for this call.
        other = other || event.xmap.window != window_;
        break;
      case CirculateNotify:
        other = other || event.xcirculate.window != window_;
        break;
      default:
        break;
    }
  }
  // Sends the resize requests FitToRoot may have queued.
  XFlush(display_);
  return other;
}

}  // namespace brivak::watchdog
