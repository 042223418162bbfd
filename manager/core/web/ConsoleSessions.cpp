/*
 * Keeps the console's sessions in a map keyed by their random id, plus a per-address table of
 * failed sign-ins that sets a doubling wait. Open draws two 32-byte secrets as hex, evicts the
 * least recently used sessions to stay under maxSessions, and stamps the monotonic clock. Use
 * refreshes that stamp or ends an idle session, while Alive only reads it. RecordFailure grows an
 * address's wait, Wait reports what is left of it, and RecordSuccess clears the address. Each
 * table is touched only under its own object's mutex.
 */
#include "manager/core/web/ConsoleSessions.h"

#include <algorithm>
#include <stdexcept>

namespace brivak::manager {

namespace {
constexpr std::size_t kSecretBytes = 32;
}  // namespace

// Each byte becomes its high nibble then its low one, so 0xA5 gives "a5" and 32 bytes give 64
// digits.
std::string HexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0f];
  }
  return out;
}

// Only a length mismatch returns early; otherwise every byte pair is XORed into diff, so the loop
// never stops at the first difference.
bool SecretsEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

ConsoleSessions::ConsoleSessions(const platform::Clock& clock, RandomBytes random, Options options)
    : clock_(clock), random_(std::move(random)), options_(options) {}

std::string ConsoleSessions::RandomHex() {
  const std::string bytes = random_(kSecretBytes);
  // A short answer from the random source throws instead of yielding a shorter id or token.
  if (bytes.size() != kSecretBytes) throw std::runtime_error("No random bytes for a session.");
  return HexText(bytes);
}

ConsoleSession ConsoleSessions::Open(std::string_view user, std::string_view password) {
  // Both secrets are drawn before the lock is taken, so the random source never runs under the
  // mutex.
  ConsoleSession session{RandomHex(), RandomHex(), std::string(user), std::string(password)};
  std::lock_guard lock(mutex_);
  const std::int64_t now = clock_.MonotonicMs();
  // Evicts the least recently used sessions until one slot is free; the empty() test ends the loop
  // even when maxSessions is zero.
  while (!sessions_.empty() && sessions_.size() >= options_.maxSessions) {
    auto stalest = std::min_element(sessions_.begin(), sessions_.end(), [](const auto& a, const auto& b) {
      return a.second.lastMs < b.second.lastMs;
    });
    sessions_.erase(stalest);
  }
  sessions_[session.id] = Entry{session, now};
  return session;
}

std::optional<ConsoleSession> ConsoleSessions::Use(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(id);
  if (found == sessions_.end()) return std::nullopt;
  const std::int64_t now = clock_.MonotonicMs();
  // A session whose idle time reaches idleLimit exactly is already over. With a 20-minute limit,
  // an unused session fails at the 1,200,000th millisecond and is erased.
  if (now - found->second.lastMs >= options_.idleLimit.count()) {
    sessions_.erase(found);
    return std::nullopt;
  }
  found->second.lastMs = now;
  return found->second.session;
}

bool ConsoleSessions::Alive(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(id);
  // Applies the same idle test as Use but never erases or refreshes, so an idle entry stays until
  // Use, End or eviction removes it.
  return found != sessions_.end() && clock_.MonotonicMs() - found->second.lastMs < options_.idleLimit.count();
}

void ConsoleSessions::End(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto found = sessions_.find(id);
  if (found != sessions_.end()) sessions_.erase(found);
}

std::size_t ConsoleSessions::Count() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

BackoffSignInThrottle::BackoffSignInThrottle(const platform::Clock& clock, Options options)
    : clock_(clock), options_(options) {}

std::chrono::milliseconds BackoffSignInThrottle::Wait(std::string_view address) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(address);
  if (found == entries_.end()) return std::chrono::milliseconds(0);
  const std::int64_t now = clock_.MonotonicMs();
  if (now - found->second.lastMs >= options_.expiry.count()) {
    entries_.erase(found);
    return std::chrono::milliseconds(0);
  }
  // An address still within its free failures has openAtMs 0, so the wait is 0.
  return std::chrono::milliseconds(std::max<std::int64_t>(0, found->second.openAtMs - now));
}

void BackoffSignInThrottle::RecordFailure(std::string_view address) {
  std::lock_guard lock(mutex_);
  const std::int64_t now = clock_.MonotonicMs();
  auto found = entries_.find(address);
  // A record quiet for expiry is dropped, so counting starts again from one.
  if (found != entries_.end() && now - found->second.lastMs >= options_.expiry.count()) {
    entries_.erase(found);
    found = entries_.end();
  }
  if (found == entries_.end()) {
    while (!entries_.empty() && entries_.size() >= options_.maxEntries) {
      entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second.lastMs < b.second.lastMs;
      }));
    }
    found = entries_.emplace(std::string(address), Entry{}).first;
  }
  Entry& entry = found->second;
  ++entry.failures;
  entry.lastMs = now;
  const int beyond = entry.failures - options_.freeFailures;
  if (beyond > 0) {
    std::int64_t wait = options_.firstWait.count();
    // With the defaults, failure 4 waits 5 s, then 10, 20 and 40 s; failure 8 doubles to 80 s and
    // is capped at 60 s.
    for (int i = 1; i < beyond && wait < options_.maxWait.count(); ++i) wait *= 2;
    entry.openAtMs = now + std::min<std::int64_t>(wait, options_.maxWait.count());
  }
}

void BackoffSignInThrottle::RecordSuccess(std::string_view address) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(address);
  if (found != entries_.end()) entries_.erase(found);
}

}  // namespace brivak::manager
