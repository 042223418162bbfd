/*
 * Reports how long the session has been idle through the MIT-SCREEN-SAVER extension, on a
 * connection the source owns; Open probes the extension once, and IdleMs answers 0 when it is
 * absent or the query fails.
 */
#include "platform/linux/x11/X11IdleSource.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace brivak::platform {

std::unique_ptr<X11IdleSource> X11IdleSource::Open(const std::string& displayName) {
  X11DisplayPtr display = OpenX11Display(displayName);
  if (!display) return nullptr;
  int eventBase = 0;
  int errorBase = 0;
  const bool available = XScreenSaverQueryExtension(display.get(), &eventBase, &errorBase) != 0;
  return std::unique_ptr<X11IdleSource>(new X11IdleSource(std::move(display), available));
}

X11IdleSource::X11IdleSource(X11DisplayPtr display, bool available)
    : display_(std::move(display)), available_(available) {}

std::uint64_t X11IdleSource::IdleMs() const {
  // available_ never changes after construction, so it is checked before the mutex is taken.
  if (!available_) return 0;
  std::lock_guard lock(mutex_);
  XScreenSaverInfo info{};
  if (XScreenSaverQueryInfo(display_.get(), DefaultRootWindow(display_.get()), &info) == 0) {
    return 0;
  }
  return info.idle;
}

}  // namespace brivak::platform
