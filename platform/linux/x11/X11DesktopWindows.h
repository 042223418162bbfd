// The desktop's top-level windows over a connection of its own (see DesktopWindows). A window is
// this process's own when its _NET_WM_PID is our process id.
#pragma once

#include <memory>
#include <string>

#include "platform/DesktopWindows.h"
#include "platform/linux/x11/X11Connection.h"

namespace brivak::platform {

class X11DesktopWindows final : public DesktopWindows {
 public:
  // Null when it cannot connect to `displayName` (empty: DISPLAY).
  static std::unique_ptr<X11DesktopWindows> Open(const std::string& displayName = {});

  std::vector<TopLevelWindow> Windows() override;
  std::optional<TopLevelWindow> ActiveWindow() override;
  bool WindowManagerCloses() override;
  bool TakesDeleteWindow(std::uint64_t id) override;
  bool Close(std::uint64_t id, CloseMethod method) override;
  bool Lower(std::uint64_t id) override;
  bool Iconify(std::uint64_t id) override;

 private:
  explicit X11DesktopWindows(X11DisplayPtr display) : display_(std::move(display)) {}
  // The window manager's check window (_NET_SUPPORTING_WM_CHECK), 0 when none runs.
  unsigned long WindowManager();
  TopLevelWindow Describe(unsigned long window);

  X11DisplayPtr display_;
};

}  // namespace brivak::platform
