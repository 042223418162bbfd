// Slows down password guessing on every way in: the remote /unlock and every other command of the
// server, the lock page's unlock, the SLF unlock box and the Authorize prompts. Failures are counted
// per key, the peer address AND the user a guess is aimed at, so a success clears only its own key:
// an Unlock account's good logins do not lift the delay on guesses at the administrator. Each
// failure beyond a few free ones holds the key back for a growing time; the reply of a remote guess
// waits that long, and a prompt at the keyboard does not check a password before it is over.
//
// Threads: every member may be called from any thread (network threads and the user-interface
// thread share one instance); the table is guarded by mutex_.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Clock.h"

namespace brivak::core {

class GuessThrottle {
 public:
  struct Options {
    int freeFailures = 3;                                        // failures answered without delay
    std::chrono::milliseconds firstDelay{250};                   // delay of the first failure beyond those
    std::chrono::milliseconds maxDelay{30000};                   // the delay doubles up to this
    std::chrono::milliseconds loopbackMaxDelay{3000};            // cap for the keyboard, 127.0.0.0/8 and ::1
    std::chrono::milliseconds expiry{std::chrono::minutes(15)};  // a key quiet this long starts afresh
    std::size_t maxEntries = 4096;                               // table bound; the stalest entry is evicted
  };

  // The address of passwords typed at this machine's keyboard (the prompts of the lock screen).
  static constexpr std::string_view kKeyboard = "keyboard";

  // The clock must outlive the throttle.
  explicit GuessThrottle(const platform::Clock& clock);
  GuessThrottle(const platform::Clock& clock, Options options);

  // Counts a failure of `user` from `address` and returns the time the key is held back from now
  // (the delay of a remote reply). User names are compared without regard to case.
  std::chrono::milliseconds RecordFailure(std::string_view address, std::string_view user);
  // Accepted credentials: forgets the failures of this key only.
  void RecordSuccess(std::string_view address, std::string_view user);
  // What is left of the key's hold; zero when a guess may be checked now.
  std::chrono::milliseconds Remaining(std::string_view address, std::string_view user) const;
  // Entries held now (for tests of the bound).
  std::size_t Size() const;

 private:
  struct Entry {
    int failures = 0;
    std::int64_t lastMs = 0;
    std::int64_t heldUntilMs = 0;
  };
  static std::string Key(std::string_view address, std::string_view user);
  void MakeRoom(std::int64_t now);  // called with mutex_ held

  const platform::Clock& clock_;
  const Options options_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// How long a person waits in whole seconds (rounded up): what the lock screen tells them.
int WaitSeconds(std::chrono::milliseconds wait);

}  // namespace brivak::core
