/*
 * Keeps the admitted connections in a list in admission order, oldest at the front, and keeps a
 * map of counts per address in step with it. Admit uses both to apply the two caps, and to pick
 * the oldest entry of a given kind to displace when the server is full. SetPhase moves an entry
 * through its life, and Release forgets it. Every removal goes through Erase, so the list and the
 * counts never disagree.
 */
#include "proj/net/ConnectionLimiter.h"

namespace brivak::net {

ConnectionLimiter::ConnectionLimiter(std::size_t maxConnections, std::size_t perAddress)
    : maxConnections_(maxConnections), perAddress_(perAddress) {}

ConnectionLimiter::Admission ConnectionLimiter::Admit(const std::string& address, bool exempt) {
  Admission admission;
  // Exempt addresses skip this check. With perAddress 4 and four entries already from one
  // non-exempt address, the fifth is refused before any displacement is tried.
  if (!exempt && CountFrom(address) >= perAddress_) return admission;
  if (entries_.size() >= maxConnections_) {
    // A closing connection has already been answered, so any newcomer may take its slot, exempt or
    // not.
    auto victim = OldestWhere([](const Entry& e) { return e.phase == Phase::kClosing; });
    if (victim == entries_.end() && exempt) {
      victim = OldestWhere([](const Entry& e) { return e.phase == Phase::kReading && !e.exempt; });
    }
    if (victim == entries_.end() && exempt) {
      victim = OldestWhere([](const Entry& e) { return e.phase == Phase::kDelayed && !e.exempt; });
    }
    if (victim == entries_.end() && exempt) {
      // A server full of the machine's own connections that still send their request (a slow
      // sender on the machine) would lock the machine out: the oldest of them gives way.
      victim = OldestWhere([](const Entry& e) { return e.phase == Phase::kReading; });
    }
    // A non-exempt newcomer can only displace a closing entry. Without one it is refused and
    // nothing is displaced.
    if (victim == entries_.end()) return admission;
    admission.displaced.push_back(victim->id);
    // The victim is released here, so a later Release of its id finds nothing and is ignored.
    Erase(victim);
  }
  // Ids start at 1 and only grow, so a stale id from an earlier connection never matches a newer
  // one.
  const Id id = nextId_++;
  entries_.push_back(Entry{id, address, exempt, Phase::kReading});
  ++perAddressCount_[address];
  admission.id = id;
  return admission;
}

void ConnectionLimiter::SetPhase(Id id, Phase phase) {
  if (auto it = Find(id); it != entries_.end()) it->phase = phase;
}

void ConnectionLimiter::Release(Id id) {
  if (auto it = Find(id); it != entries_.end()) Erase(it);
}

std::size_t ConnectionLimiter::CountFrom(const std::string& address) const {
  const auto it = perAddressCount_.find(address);
  return it == perAddressCount_.end() ? 0 : it->second;
}

ConnectionLimiter::Entries::iterator ConnectionLimiter::Find(Id id) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->id == id) return it;
  }
  return entries_.end();
}

// Entries are only pushed at the back, so the first match from the front is the oldest of that
// kind.
ConnectionLimiter::Entries::iterator ConnectionLimiter::OldestWhere(bool (*pick)(const Entry&)) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (pick(*it)) return it;
  }
  return entries_.end();
}

void ConnectionLimiter::Erase(Entries::iterator it) {
  auto count = perAddressCount_.find(it->address);
  // A count that drops to zero removes its key, so CountFrom then returns 0 through the map miss.
  if (count != perAddressCount_.end() && --count->second == 0) perAddressCount_.erase(count);
  entries_.erase(it);
}

}  // namespace brivak::net
