/*
 * Keeps one-use keys in a map from key text to purpose and issue time, guarded by one mutex
 * together with the owner credentials and the awaiting-owner flag. Issue draws random bytes,
 * sweeps expired keys and trims the table to its cap before storing the new key. Consume removes
 * the matched key before judging it, so a key answers at most once. The free functions parse a
 * peer address for loopback, build the console link and split the browser setting into an argument
 * list.
 */
#include "manager/core/web/OneTimeLinks.h"

#include <algorithm>
#include <stdexcept>

namespace brivak::manager {

namespace {
constexpr std::size_t kKeyBytes = 32;
}  // namespace

OneTimeLinks::OneTimeLinks(const platform::Clock& clock, RandomBytes random, Options options)
    : clock_(clock), random_(std::move(random)), options_(options) {}

std::string OneTimeLinks::Issue(LinkPurpose purpose) {
  const std::string bytes = random_(kKeyBytes);
  // A short or failed draw is refused rather than yielding a shorter key; the table is untouched
  // because the lock is not yet taken.
  if (bytes.size() != kKeyBytes) throw std::runtime_error("No random bytes for a sign-in link.");
  std::string key = HexText(bytes);
  std::lock_guard lock(mutex_);
  const std::int64_t now = clock_.MonotonicMs();
  // Expired keys are swept on every issue with the bound Consume uses: a key issued at 0 with a
  // 5-minute lifetime is gone from 300000 ms on.
  std::erase_if(keys_,
                [&](const auto& entry) { return now - entry.second.issuedMs >= options_.lifetime.count(); });
  // Drops the oldest keys until there is room: with maxOutstanding 16 and 16 live keys one is
  // erased, so the table holds 16 again after the insert. With maxOutstanding 0 the loop empties
  // the table and the new key is still stored.
  while (!keys_.empty() && keys_.size() >= options_.maxOutstanding) {
    keys_.erase(std::min_element(keys_.begin(), keys_.end(), [](const auto& a, const auto& b) {
      return a.second.issuedMs < b.second.issuedMs;
    }));
  }
  // A repeated key overwrites its entry with the new purpose and time.
  keys_[key] = Entry{purpose, now};
  return key;
}

bool OneTimeLinks::Consume(std::string_view key, LinkPurpose purpose) {
  std::lock_guard lock(mutex_);
  // Every key is compared in full, so the time taken tells nothing of how close a guess came.
  auto match = keys_.end();
  for (auto it = keys_.begin(); it != keys_.end(); ++it) {
    if (SecretsEqual(it->first, key)) match = it;
  }
  if (match == keys_.end()) return false;
  const Entry entry = match->second;
  // Erased before purpose and age are checked, so a wrong-purpose or late attempt spends the key
  // too.
  keys_.erase(match);
  // Strictly less than the lifetime, which matches the sweep's >= test in Issue.
  return entry.purpose == purpose && clock_.MonotonicMs() - entry.issuedMs < options_.lifetime.count();
}

std::size_t OneTimeLinks::Outstanding() const {
  std::lock_guard lock(mutex_);
  return keys_.size();
}

void OneTimeLinks::SetOwner(Credentials owner) {
  std::lock_guard lock(mutex_);
  // Leaves the awaiting flag as it is, so a later AdoptOwner can still replace this owner.
  owner_ = std::move(owner);
}

std::optional<Credentials> OneTimeLinks::Owner() const {
  std::lock_guard lock(mutex_);
  return owner_;
}

void OneTimeLinks::AwaitOwner() {
  std::lock_guard lock(mutex_);
  awaitingOwner_ = true;
}

bool OneTimeLinks::AdoptOwner(const Credentials& login) {
  std::lock_guard lock(mutex_);
  // Adoption happens once per AwaitOwner call: the flag is cleared here, so a second login gets
  // false and the owner stays as set.
  if (!awaitingOwner_) return false;
  awaitingOwner_ = false;
  owner_ = login;
  return true;
}

bool IsLoopbackPeer(std::string_view address) {
  // Both the bare and the bracketed spelling of the IPv6 loopback are accepted.
  if (address == "::1" || address == "[::1]") return true;
  if (address.starts_with("::ffff:")) address.remove_prefix(7);
  // Four decimal parts of 0..255, the first 127.
  int parts = 0;
  int value = -1;
  int first = -1;
  // Runs one past the end so the last part is closed like the others; value -1 marks a part with
  // no digits, so "127..0.1", a trailing dot or an empty string fail.
  for (std::size_t i = 0; i <= address.size(); ++i) {
    if (i == address.size() || address[i] == '.') {
      if (value < 0 || value > 255) return false;
      if (parts == 0) first = value;
      ++parts;
      value = -1;
    } else if (address[i] >= '0' && address[i] <= '9') {
      value = (value < 0 ? 0 : value * 10) + (address[i] - '0');
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  return parts == 4 && first == 127;
}

std::string ConsoleLinkUrl(std::uint16_t port, std::string_view key) {
  return "http://127.0.0.1:" + std::to_string(port) + "/console/link?key=" + std::string(key);
}

std::vector<std::string> BrowserCommand(std::string_view setting, const std::string& url) {
  std::vector<std::string> argv;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  // Splits like a simple command line: "C:\Program Files\b.exe" --new gives [C:\Program
  // Files\b.exe, --new]. A lone "" still yields an empty argument, because the opening quote sets
  // inArgument.
  for (std::size_t i = 0; i < setting.size(); ++i) {
    const char c = setting[i];
    if (quoted) {
      if (c == '"' && i + 1 < setting.size() && setting[i + 1] == '"') {
        current += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (inArgument) argv.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else if (c == '"') {
      quoted = true;
      inArgument = true;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) argv.push_back(std::move(current));
  if (argv.empty()) return argv;
  bool placed = false;
  // Starts at 1 so the program itself is never replaced; every argument exactly "%1" gets the URL,
  // while "--app=%1" is left as it is.
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == "%1") {
      argv[i] = url;
      placed = true;
    }
  }
  // Without a "%1" the URL is appended as the last argument.
  if (!placed) argv.push_back(url);
  return argv;
}

std::string FirstStartUserName() {
  return "administrator";
}

}  // namespace brivak::manager
