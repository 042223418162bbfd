/*
 * Keeps, for each locker address, the TLS subject and fingerprint first seen, decides for each
 * connection whether credentials may be sent, and stores the pins in a tab-separated file. The
 * constructor loads the file. Check pins a first TLS contact and records a differing key in
 * changed_ rather than replacing the pin. Accept and AcceptChanged move a key into pins_, and
 * Forget removes one. After construction, every method that changes pins_ rewrites the whole file
 * through SaveLocked under the mutex and keeps the write's error in lastError_. changed_ lives
 * only in memory and is never written.
 */
#include "manager/core/trust/KeyPins.h"

namespace brivak::manager {

namespace {

// e.g. "a\tb\tc" gives three parts; two tabs in a row give an empty part, and a line without tabs
// gives one part, so Parse can demand exactly three.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

// Subjects come from the peer: no tab or line break may reach the file.
std::string FileField(const std::string& text) {
  // Each of the three characters becomes one space, so the line keeps exactly three fields when
  // Parse reads it back.
  std::string out = text;
  for (char& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

bool MaySend(PinVerdict verdict) {
  return verdict == PinVerdict::kPinnedNow || verdict == PinVerdict::kMatches ||
         verdict == PinVerdict::kPlainAllowed;
}

std::string RefusalText(PinVerdict verdict, const std::string& address) {
  switch (verdict) {
    case PinVerdict::kKeyChanged:
      return "Security: the key of " + address +
             " is not the one pinned at first contact; nothing was sent. Accept the new key only if you "
             "know why it changed.";
    case PinVerdict::kPlainPinned:
      return "Security: " + address + " answered without TLS although its key is pinned; nothing was sent.";
    case PinVerdict::kPlainRefused:
      return "Security: " + address + " offers no TLS and lockers without it are refused; nothing was sent.";
    default:
      return "";
  }
}

KeyPins::KeyPins(platform::FileSystem& files, std::string file) : files_(files), file_(std::move(file)) {
  // A file that cannot be read gives no pins; a later line with the same address replaces an
  // earlier one.
  if (auto text = files_.ReadFile(file_)) {
    for (KeyPin& pin : Parse(*text)) pins_[pin.address] = std::move(pin);
  }
}

PinVerdict KeyPins::Check(const std::string& address, const OfferedKey& offered, bool refusePlain) {
  std::lock_guard lock(mutex_);
  const auto it = pins_.find(address);
  // Without TLS, a pin refuses whatever refusePlain says; only an unpinned locker may be sent to
  // in plain, and nothing is pinned then.
  if (!offered.tls) {
    if (it != pins_.end()) return PinVerdict::kPlainPinned;
    return refusePlain ? PinVerdict::kPlainRefused : PinVerdict::kPlainAllowed;
  }
  // First TLS contact: pinned and written at once. A failed write shows only in LastError; the
  // verdict is still kPinnedNow.
  if (it == pins_.end()) {
    pins_[address] = KeyPin{address, offered.subject, offered.fingerprint};
    SaveLocked();
    return PinVerdict::kPinnedNow;
  }
  // Fingerprint and subject must both match, and an empty offered fingerprint never matches a pin.
  const bool same = it->second.fingerprint == offered.fingerprint && it->second.subject == offered.subject &&
                    !offered.fingerprint.empty();
  if (same) return PinVerdict::kMatches;
  // The refused key replaces any earlier one waiting for this address; the pin stays and nothing
  // is written.
  changed_[address] = KeyPin{address, offered.subject, offered.fingerprint};
  return PinVerdict::kKeyChanged;
}

void KeyPins::Accept(const std::string& address, const OfferedKey& offered) {
  // Plain or fingerprintless offers are ignored before the lock is taken.
  if (!offered.tls || offered.fingerprint.empty()) return;
  std::lock_guard lock(mutex_);
  pins_[address] = KeyPin{address, offered.subject, offered.fingerprint};
  changed_.erase(address);
  SaveLocked();
}

bool KeyPins::AcceptChanged(const std::string& address, const std::string& expected) {
  std::lock_guard lock(mutex_);
  const auto it = changed_.find(address);
  if (it == changed_.end() || it->second.fingerprint.empty()) return false;
  if (!expected.empty() && it->second.fingerprint != expected) return false;
  pins_[address] = it->second;
  changed_.erase(it);
  SaveLocked();
  return true;
}

std::optional<KeyPin> KeyPins::Changed(const std::string& address) const {
  std::lock_guard lock(mutex_);
  const auto it = changed_.find(address);
  if (it == changed_.end()) return std::nullopt;
  return it->second;
}

void KeyPins::Forget(const std::string& address) {
  std::lock_guard lock(mutex_);
  // Only the pin is erased, so a changed key waiting in changed_ stays; the file is rewritten only
  // when something was erased.
  if (pins_.erase(address)) SaveLocked();
}

std::optional<KeyPin> KeyPins::Find(const std::string& address) const {
  std::lock_guard lock(mutex_);
  const auto it = pins_.find(address);
  if (it == pins_.end()) return std::nullopt;
  return it->second;
}

PinView KeyPins::View(const std::string& address) const {
  std::lock_guard lock(mutex_);
  PinView view{address, {}, {}};
  if (const auto it = pins_.find(address); it != pins_.end()) view.fingerprint = it->second.fingerprint;
  if (const auto it = changed_.find(address); it != changed_.end()) view.changed = it->second.fingerprint;
  return view;
}

std::vector<PinView> KeyPins::Views() const {
  // A map keeps the result sorted by address and merges an address found in both maps into one
  // view; the vector is built after the lock is released.
  std::map<std::string, PinView> views;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [address, pin] : pins_) views[address] = PinView{address, pin.fingerprint, {}};
    for (const auto& [address, pin] : changed_) {
      // An address with only a changed key gets an empty fingerprint here, which PinColumnText
      // still shows as "key changed".
      views[address].address = address;
      views[address].changed = pin.fingerprint;
    }
  }
  std::vector<PinView> out;
  for (auto& entry : views) out.push_back(std::move(entry.second));
  return out;
}

std::string PinColumnText(const PinView& view) {
  if (!view.changed.empty()) return "key changed";
  if (view.fingerprint.empty()) return "plain";
  constexpr std::size_t kShort = 11;  // "AB:CD:EF:01"
  // e.g. "AB:CD:EF:01:23" shows as "AB:CD:EF:01..."; a fingerprint of 11 characters or fewer is
  // shown whole.
  return view.fingerprint.size() > kShort ? view.fingerprint.substr(0, kShort) + "..." : view.fingerprint;
}

std::vector<KeyPin> KeyPins::All() const {
  std::lock_guard lock(mutex_);
  std::vector<KeyPin> out;
  for (const auto& [address, pin] : pins_) out.push_back(pin);
  return out;
}

std::string KeyPins::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

std::string KeyPins::Format(const std::vector<KeyPin>& pins) {
  std::string out;
  for (const KeyPin& pin : pins) {
    out += FileField(pin.address) + "\t" + FileField(pin.subject) + "\t" + FileField(pin.fingerprint) + "\n";
  }
  return out;
}

std::vector<KeyPin> KeyPins::Parse(const std::string& text) {
  std::vector<KeyPin> pins;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    const auto parts = SplitTabs(line);
    // An empty subject is accepted; a trailing newline adds no pin, because the loop stops at the
    // text's end.
    if (parts.size() != 3 || parts[0].empty() || parts[2].empty()) continue;
    pins.push_back(KeyPin{parts[0], parts[1], parts[2]});
  }
  return pins;
}

void KeyPins::SaveLocked() {
  std::vector<KeyPin> all;
  for (const auto& [address, pin] : pins_) all.push_back(pin);
  // The whole file is rewritten from pins_ in address order; lastError_ is overwritten on every
  // write, so a success replaces an earlier failure.
  const platform::FileResult written = files_.ReplaceFile(file_, Format(all), 0600);
  lastError_ = written.error;
}

}  // namespace brivak::manager
