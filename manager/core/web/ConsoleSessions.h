// The console's signed-in sessions: each has a random id (the cookie), a random token that every
// state-changing request must carry, the user and the password typed at sign-in (kept in memory
// for the session only: its commands send it to the lockers), and the time it was last used. A
// session unused for `idleLimit` ends; sign-out ends it at once. Time comes from the injected
// clock, randomness from the injected source.
//
// Threads: every member may be called from any thread; the table is guarded by the object's lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace brivak::manager {

// `count` random bytes from a source fit for secrets (the program: the system's).
using RandomBytes = std::function<std::string(std::size_t count)>;

struct ConsoleSession {
  std::string id;     // the cookie's value: 64 hexadecimal digits
  std::string token;  // the request token: 64 hexadecimal digits
  std::string user;
  std::string password;
};

class ConsoleSessions {
 public:
  struct Options {
    std::chrono::milliseconds idleLimit{std::chrono::minutes(20)};
    std::size_t maxSessions = 64;  // more: the least recently used ends
  };

  // `clock` must outlive the object.
  ConsoleSessions(const platform::Clock& clock, RandomBytes random, Options options);

  // A new session for an accepted sign-in.
  ConsoleSession Open(std::string_view user, std::string_view password);
  // The live session of `id`, its last use moved to now; nullopt for an unknown or idle one (an
  // idle one ends here).
  std::optional<ConsoleSession> Use(std::string_view id);
  // Whether `id` is a live session, without counting as a use.
  bool Alive(std::string_view id) const;
  // Ends the session of `id` (nothing when there is none).
  void End(std::string_view id);
  std::size_t Count() const;

 private:
  struct Entry {
    ConsoleSession session;
    std::int64_t lastMs = 0;
  };
  std::string RandomHex();

  const platform::Clock& clock_;
  const RandomBytes random_;
  const Options options_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> sessions_;
};

// Hex text of `bytes`, two lower-case digits each.
std::string HexText(std::string_view bytes);

// Compares two secrets in time that depends on their lengths only.
bool SecretsEqual(std::string_view a, std::string_view b);

// Consecutive failed sign-ins from one address earn a wait before the next is considered. The
// manager's console uses it through this interface.
class SignInThrottle {
 public:
  virtual ~SignInThrottle() = default;
  // How long `address` must still wait before a sign-in is tried; zero when it may try now.
  virtual std::chrono::milliseconds Wait(std::string_view address) = 0;
  virtual void RecordFailure(std::string_view address) = 0;
  virtual void RecordSuccess(std::string_view address) = 0;
};

// The console's throttle: `freeFailures` failures are free, then each failure closes the address
// for a wait that doubles from `firstWait` up to `maxWait`; an address quiet for `expiry` starts
// afresh. Thread-safe; the table is bounded (the stalest entry goes).
class BackoffSignInThrottle final : public SignInThrottle {
 public:
  struct Options {
    int freeFailures = 3;
    std::chrono::milliseconds firstWait{5000};
    std::chrono::milliseconds maxWait{60000};
    std::chrono::milliseconds expiry{std::chrono::minutes(15)};
    std::size_t maxEntries = 4096;
  };
  BackoffSignInThrottle(const platform::Clock& clock, Options options);
  std::chrono::milliseconds Wait(std::string_view address) override;
  void RecordFailure(std::string_view address) override;
  void RecordSuccess(std::string_view address) override;

 private:
  struct Entry {
    int failures = 0;
    std::int64_t lastMs = 0;
    std::int64_t openAtMs = 0;
  };
  const platform::Clock& clock_;
  const Options options_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace brivak::manager
