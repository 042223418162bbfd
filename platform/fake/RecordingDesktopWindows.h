// Windows the test lists, and a record of what was done to them ("close 7 net", "lower 7",
// "iconify 7"). A closed window leaves the list.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopWindows.h"

namespace brivak::platform {

class RecordingDesktopWindows : public DesktopWindows {
 public:
  std::vector<TopLevelWindow> windows;
  std::optional<std::uint64_t> active;  // id of the active window, when a window manager tells
  bool windowManagerCloses = false;
  std::vector<std::uint64_t> takeDelete;  // windows listing WM_DELETE_WINDOW
  std::vector<std::string> calls;

  std::vector<TopLevelWindow> Windows() override { return windows; }
  std::optional<TopLevelWindow> ActiveWindow() override {
    if (!active) return std::nullopt;
    for (const auto& w : windows) {
      if (w.id == *active) return w;
    }
    return std::nullopt;
  }
  bool WindowManagerCloses() override { return windowManagerCloses; }
  bool TakesDeleteWindow(std::uint64_t id) override {
    return std::find(takeDelete.begin(), takeDelete.end(), id) != takeDelete.end();
  }
  bool Close(std::uint64_t id, CloseMethod method) override {
    const char* how = method == CloseMethod::kNetCloseWindow ? "net"
                      : method == CloseMethod::kDeleteWindow ? "delete"
                                                             : "kill";
    calls.push_back("close " + std::to_string(id) + " " + how);
    windows.erase(
        std::remove_if(windows.begin(), windows.end(), [&](const TopLevelWindow& w) { return w.id == id; }),
        windows.end());
    return true;
  }
  bool Lower(std::uint64_t id) override {
    calls.push_back("lower " + std::to_string(id));
    return true;
  }
  bool Iconify(std::uint64_t id) override {
    calls.push_back("iconify " + std::to_string(id));
    return true;
  }
};

}  // namespace brivak::platform
