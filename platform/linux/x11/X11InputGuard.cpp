/*
 * Grabs the keyboard and pointer for one X window and remembers the outcome of each, so that later
 * calls act only on what is held. Take records the target and marks the guard taken even when a
 * grab fails; Retry then repeats only the grabs not held, and Release ungrabs only the held ones
 * before clearing the report. Each grab runs under an X error trap, and any error it syncs turns
 * the result into Failed.
 */
#include "platform/linux/x11/X11InputGuard.h"

#include <X11/Xlib.h>

namespace brivak::platform {

namespace {

// A grab request that raised an X error (a bad window) counts as Failed whatever it returned.
GrabStatus FromX(int status, int error) {
  if (error != 0) return GrabStatus::Failed;
  switch (status) {
    case GrabSuccess:
      return GrabStatus::Held;
    case AlreadyGrabbed:
      return GrabStatus::HeldElsewhere;
    case GrabNotViewable:
      return GrabStatus::NotViewable;
    case GrabFrozen:
      return GrabStatus::Frozen;
    case GrabInvalidTime:
      return GrabStatus::InvalidTime;
    default:
      return GrabStatus::Failed;
  }
}

}  // namespace

std::unique_ptr<X11InputGuard> X11InputGuard::Open(const std::string& displayName) {
  X11DisplayPtr display = OpenX11Display(displayName);
  if (!display) return nullptr;
  // The raw pointer is read before the move, since `display` is empty afterwards.
  _XDisplay* raw = display.get();
  return std::unique_ptr<X11InputGuard>(new X11InputGuard(std::move(display), raw));
}

std::unique_ptr<X11InputGuard> X11InputGuard::Borrow(_XDisplay* display) {
  if (display == nullptr) return nullptr;
  // owned_ stays null here, so only display_ refers to the borrowed connection.
  return std::unique_ptr<X11InputGuard>(new X11InputGuard(nullptr, display));
}

X11InputGuard::X11InputGuard(X11DisplayPtr owned, _XDisplay* display)
    : owned_(std::move(owned)), display_(display) {}

X11InputGuard::~X11InputGuard() {
  Release();
}

GrabStatus X11InputGuard::GrabKeyboard() {
  X11ErrorTrap trap(display_);
  // CurrentTime asks for the grab now rather than at an event's timestamp.
  const int status = XGrabKeyboard(display_, window_, True, GrabModeAsync, GrabModeAsync, CurrentTime);
  return FromX(status, trap.Sync());
}

GrabStatus X11InputGuard::GrabPointer() {
  X11ErrorTrap trap(display_);
  const unsigned int mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  const int status =
      XGrabPointer(display_, window_, True, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  return FromX(status, trap.Sync());
}

GrabReport X11InputGuard::Take(NativeWindow window) {
  const unsigned long target =
      window == kRootWindow ? DefaultRootWindow(display_) : static_cast<unsigned long>(window);
  if (taken_ && target != window_) Release();  // a grab stays on its window: let go of the old one
  window_ = target;
  taken_ = true;
  // The keyboard is grabbed before the pointer; a failed keyboard grab does not stop the pointer
  // grab, and each status is kept on its own for Retry.
  state_.keyboard = GrabKeyboard();
  state_.pointer = GrabPointer();
  return state_;
}

GrabReport X11InputGuard::Retry() {
  // Before any Take there is no window to grab, so the report is returned unchanged.
  if (!taken_) return state_;
  if (!state_.KeyboardHeld()) state_.keyboard = GrabKeyboard();
  if (!state_.PointerHeld()) state_.pointer = GrabPointer();
  return state_;
}

void X11InputGuard::Release() {
  if (taken_) {
    X11ErrorTrap trap(display_);
    if (state_.KeyboardHeld()) XUngrabKeyboard(display_, CurrentTime);
    if (state_.PointerHeld()) XUngrabPointer(display_, CurrentTime);
    trap.Sync();
  }
  taken_ = false;
  state_ = GrabReport{};
}

}  // namespace brivak::platform
