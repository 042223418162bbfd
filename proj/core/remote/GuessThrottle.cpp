/*
 * Counts failed password attempts per address-and-user key in a mutex-guarded table and turns them
 * into a hold time. RecordFailure raises the count and the hold, Remaining reads what is left, and
 * RecordSuccess drops the key. Times are the clock's monotonic milliseconds, and MakeRoom bounds
 * the table before each new key is inserted.
 */
#include "proj/core/remote/GuessThrottle.h"

#include <algorithm>
#include <cctype>

#include "proj/core/remote/RemoteAddressFilter.h"

namespace brivak::core {

GuessThrottle::GuessThrottle(const platform::Clock& clock) : GuessThrottle(clock, Options{}) {}

GuessThrottle::GuessThrottle(const platform::Clock& clock, Options options)
    : clock_(clock), options_(options) {}

std::string GuessThrottle::Key(std::string_view address, std::string_view user) {
  std::string key(address);
  key += '\n';  // neither part can hold a line break of its own that matters: the address is ours
  // Only the user is lower-cased, so Admin and admin share a key while addresses must match
  // exactly.
  for (const char c : user) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::chrono::milliseconds GuessThrottle::RecordFailure(std::string_view address, std::string_view user) {
  const std::int64_t now = clock_.MonotonicMs();
  const std::string key = Key(address, user);
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    MakeRoom(now);
    it = entries_.emplace(key, Entry{}).first;
  } else if (now - it->second.lastMs >= options_.expiry.count()) {
    it->second = Entry{};
  }
  Entry& entry = it->second;
  // The count is capped at 1000, so the counter stays bounded however long guessing goes on.
  entry.failures = std::min(entry.failures + 1, 1000);
  entry.lastMs = now;

  const int beyond = entry.failures - options_.freeFailures;
  if (beyond <= 0) return std::chrono::milliseconds(0);
  std::chrono::milliseconds delay = options_.firstDelay;
  // With the defaults, the fourth failure waits 250 ms and the fifth 500. The delay doubles until
  // the eleventh failure reaches 32000, which is cut to 30000. The loop stops at maxDelay, so the
  // doubling stays bounded.
  for (int i = 1; i < beyond && delay < options_.maxDelay; ++i) delay *= 2;
  delay = std::min(delay, options_.maxDelay);
  // For the keyboard and loopback peers, the eleventh failure gets 3000 ms instead of 30000.
  if (address == kKeyboard || IsLoopbackAddress(address)) delay = std::min(delay, options_.loopbackMaxDelay);
  // A later failure never shortens a hold that is already set.
  entry.heldUntilMs = std::max(entry.heldUntilMs, now + delay.count());
  return delay;
}

void GuessThrottle::RecordSuccess(std::string_view address, std::string_view user) {
  const std::string key = Key(address, user);
  std::lock_guard<std::mutex> guard(mutex_);
  entries_.erase(key);
}

std::chrono::milliseconds GuessThrottle::Remaining(std::string_view address, std::string_view user) const {
  const std::int64_t now = clock_.MonotonicMs();
  const std::string key = Key(address, user);
  std::lock_guard<std::mutex> guard(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->second.heldUntilMs <= now) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(it->second.heldUntilMs - now);
}

std::size_t GuessThrottle::Size() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return entries_.size();
}

void GuessThrottle::MakeRoom(std::int64_t now) {
  if (entries_.size() < options_.maxEntries) return;
  std::erase_if(entries_,
                [&](const auto& item) { return now - item.second.lastMs >= options_.expiry.count(); });
  // Expired keys are removed first. If the table is still full, the entry with the oldest lastMs
  // is evicted, one linear scan per eviction, until a slot frees.
  while (!entries_.empty() && entries_.size() >= options_.maxEntries) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.lastMs < b.second.lastMs;
    });
    entries_.erase(oldest);
  }
}

int WaitSeconds(std::chrono::milliseconds wait) {
  if (wait.count() <= 0) return 0;
  // Rounds up: 250 ms gives 1, 1000 gives 1 and 1001 gives 2.
  return static_cast<int>((wait.count() + 999) / 1000);
}

}  // namespace brivak::core
