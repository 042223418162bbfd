// Messages to the running instance on Windows: a hidden top-level window of class "TfrmBrivak"
// titled "Brivak 3", owned by a thread of the channel, receives them as window messages (the
// numbers and pairings of the protocol unchanged: 1147, 12346 with its codes). Senders find the
// window by its title and send with SendMessageTimeout, which returns after the handler has run.
#pragma once

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Instance.h"

namespace brivak::platform {

class Win32InstanceChannel : public InstanceChannel {
 public:
  static constexpr const char* kWindowTitle = "Brivak 3";
  static constexpr const char* kWindowClass = "TfrmBrivak";

  explicit Win32InstanceChannel(std::string title = kWindowTitle, std::string windowClass = kWindowClass);
  // Stops listening. Must not run on the listener thread (that is, inside the handler).
  ~Win32InstanceChannel() override;

  // Creates the window on a thread of its own and runs its message loop there. The handler sees
  // messages from WM_USER up (sent by SendMessage or posted, as the screen-saver launcher does) and
  // the system's WM_SETTINGCHANGE and WM_QUERYENDSESSION. False when the window cannot be created
  // (no window station) or the channel already listens.
  bool Listen(Handler handler) override;
  // Destroys the window and joins its thread. Called from inside the handler, it only asks the
  // thread to end.
  void StopListening() override;
  // NoInstance when no window has the title; Delivered when SendMessageTimeout returned within
  // `timeout`; TimedOut otherwise. Never throws.
  SendResult Send(const InstanceMessage& message, std::chrono::milliseconds timeout) override;

 private:
  void Run(std::promise<bool>& ready);

  const std::string title_;
  const std::string class_;
  std::mutex mutex_;  // serialises Listen and StopListening
  std::thread thread_;
  std::atomic<std::thread::id> listenerId_{};
  std::atomic<void*> window_{nullptr};
  Handler handler_;  // set before the thread starts; read by it only
};

}  // namespace brivak::platform
