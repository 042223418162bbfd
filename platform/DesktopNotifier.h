// Desktop notifications: what stands in for the tray balloon on a desktop without a tray.
// Asynchronous: the outcome reaches `done` once, on the thread that asked (the UI thread), within
// kAnswerWaitMs; never blocks the caller.
#pragma once

#include <functional>
#include <string>

namespace brivak::platform {

class DesktopNotifier {
 public:
  static constexpr int kAnswerWaitMs = 5000;
  // Empty error: the notification server took the notification.
  using Done = std::function<void(const std::string& error)>;
  virtual ~DesktopNotifier() = default;
  // Shows `title` and `text` for about `seconds` (0: the server's own time).
  virtual void Notify(const std::string& title, const std::string& text, int seconds, Done done) = 0;
};

}  // namespace brivak::platform
