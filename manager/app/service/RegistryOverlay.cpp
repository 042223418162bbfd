/*
 * Shows command-line overrides on top of an inner registry store and turns each change into the
 * differences from that overlaid view. Snapshot copies the inner snapshot and writes the overrides
 * into it. Modify rebuilds that same view inside the inner store's change, lets the caller edit a
 * copy, and writes back only what differs. Overridden keys that the change set or removed are
 * dropped from the overrides once the inner Modify returns. One lock guards the overrides and is
 * held across the whole Modify.
 */
#include "manager/app/service/RegistryOverlay.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace brivak::manager::app {

namespace {

// Compares section and key names without regard to case, char by char through tolower on unsigned
// char, so "Scan" matches "SCAN"; names of different lengths never match.
bool SameKey(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

RegistryOverlay::RegistryOverlay(platform::RegistryStore& inner, std::string section, Values values)
    : inner_(inner), section_(std::move(section)), values_(std::move(values)) {}

void RegistryOverlay::Overlay(IniDocument& document) const {
  for (const auto& [key, value] : values_) document.Write(section_, key, value);
}

IniDocument RegistryOverlay::Snapshot() const {
  MutexLock lock(mutex_);
  IniDocument document = inner_.Snapshot();
  Overlay(document);
  return document;
}

void RegistryOverlay::Modify(const std::function<void(IniDocument&)>& change) {
  MutexLock lock(mutex_);
  std::vector<std::string> edited;  // overridden keys the change gave another value
  // True only for a key of the overlay's own section that has an override, so edits elsewhere
  // never drop an override.
  auto isOverridden = [&](std::string_view section, std::string_view key) {
    mutex_.AssertHeld();  // called only from the change below, under the lock
    if (!SameKey(section, section_)) return false;
    return std::any_of(values_.begin(), values_.end(), [&](const auto& v) { return SameKey(v.first, key); });
  };
  inner_.Modify([&](IniDocument& stored) {
    mutex_.AssertHeld();  // the inner store runs the change before Modify returns
    // Cleared here, so `edited` holds only the keys of the run whose result is stored.
    edited.clear();
    // The diff is taken against the overlaid view, not against `stored`. Example: stored port=80
    // with override port=90. A change that leaves 90 writes nothing; one that sets 100 stores 100
    // and records port as edited.
    IniDocument seen = stored;  // what readers saw
    Overlay(seen);
    IniDocument wanted = seen;
    change(wanted);
    // Values set or changed.
    for (const std::string& section : wanted.SectionNames()) {
      for (const std::string& key : wanted.KeyNames(section)) {
        const std::optional<std::string> value = wanted.Read(section, key);
        // Compares the two optionals, so a key that is new in `wanted` (nullopt in `seen`) is
        // written too.
        if (!value || seen.Read(section, key) == value) continue;
        stored.Write(section, key, *value);
        if (isOverridden(section, key)) edited.push_back(key);
      }
    }
    // Values and sections removed.
    for (const std::string& section : seen.SectionNames()) {
      if (!wanted.SectionExists(section)) {
        stored.EraseSection(section);
        continue;
      }
      // A key removed from a section that still exists is erased; an overridden key removed this
      // way is also an edit, so it then reads as absent.
      for (const std::string& key : seen.KeyNames(section)) {
        if (wanted.Read(section, key)) continue;
        stored.EraseKey(section, key);
        if (isOverridden(section, key)) edited.push_back(key);
      }
    }
  });
  // Stored: the edited keys read as stored from now on.
  for (const std::string& key : edited) {
    // Reached only after the inner Modify returned; if it threw, the overrides stay untouched.
    values_.erase(
        std::remove_if(values_.begin(), values_.end(), [&](const auto& v) { return SameKey(v.first, key); }),
        values_.end());
  }
}

// A copy taken under the lock, so callers never hold a reference into guarded state.
RegistryOverlay::Values RegistryOverlay::Overrides() const {
  MutexLock lock(mutex_);
  return values_;
}

}  // namespace brivak::manager::app
