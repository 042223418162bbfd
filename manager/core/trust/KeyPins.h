// The manager's pins: for each locker address, the certificate subject and the key fingerprint
// (SHA-256 of the certificate) it showed at first contact. A request's credentials go out only
// after the locker's key is found here, or pinned now; a changed key is refused until the
// administrator accepts it, and a pinned locker is never spoken to in plain HTTP again.
//
// The pins live in one file of the manager's settings folder ("lockerpins.txt"), one line each:
// address TAB subject TAB fingerprint. Written through the FileSystem seam, atomically, owner-only.
//
// Threads: a KeyPins object is guarded by its own mutex; every method may be called from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace brivak::manager {

struct KeyPin {
  std::string address;  // dotted IPv4
  std::string subject;
  std::string fingerprint;  // "AB:CD:..."
  friend bool operator==(const KeyPin&, const KeyPin&) = default;
};

// What a locker showed when the manager connected.
struct OfferedKey {
  bool tls = false;         // it completed a TLS handshake
  std::string subject;      // set when tls
  std::string fingerprint;  // set when tls
};

enum class PinVerdict {
  kPinnedNow,     // first contact over TLS: pinned, credentials may go
  kMatches,       // the pinned key: credentials may go
  kKeyChanged,    // a key other than the pinned one (or another subject): refused
  kPlainPinned,   // a pinned locker answered without TLS: refused
  kPlainRefused,  // no TLS, and the setting refuses lockers without it: refused
  kPlainAllowed,  // no TLS, never pinned, plain allowed: credentials go in clear
};

// A locker's pin as the window's list and the console show it.
struct PinView {
  std::string address;
  std::string fingerprint;  // the pinned key; empty: never pinned (the locker speaks plain HTTP)
  std::string changed;      // a refused key waiting for the administrator; empty: none
  friend bool operator==(const PinView&, const PinView&) = default;
};

// The list's column: "key changed" while a changed key waits, else the pinned fingerprint's first
// four pairs ("AB:CD:EF:01..."), else "plain".
std::string PinColumnText(const PinView& view);

// True when the request (and its credentials) may be sent.
bool MaySend(PinVerdict verdict);
// The security message of a refused verdict, for the log panel and the row ("" when allowed).
std::string RefusalText(PinVerdict verdict, const std::string& address);

class KeyPins {
 public:
  // `file`: the pins file; read now (a missing file is no pins). `files` must outlive the object.
  KeyPins(platform::FileSystem& files, std::string file);

  // The decision for one connection; pins a first TLS contact (and writes the file).
  PinVerdict Check(const std::string& address, const OfferedKey& offered, bool refusePlain);
  // The administrator accepts the key a locker shows now: it replaces the pin.
  void Accept(const std::string& address, const OfferedKey& offered);
  // The administrator accepts the changed key that the locker showed last (remembered by Check
  // when it refused it): false when there is none, or when `expected` (the fingerprint the
  // administrator was shown; empty: any) is not that key: a key that came after the question was
  // asked is never the one accepted.
  bool AcceptChanged(const std::string& address, const std::string& expected = {});
  // The changed key a locker showed last, while not accepted.
  std::optional<KeyPin> Changed(const std::string& address) const;
  // Forgets a locker's pin.
  void Forget(const std::string& address);

  std::optional<KeyPin> Find(const std::string& address) const;
  // The pin of one address, and of every address pinned or with a changed key (by address).
  PinView View(const std::string& address) const;
  std::vector<PinView> Views() const;
  std::vector<KeyPin> All() const;
  // The last write's failure ("" when it was written).
  std::string LastError() const;

  // The file's text for `pins`, and the pins of a file's text (lines that are not three fields
  // are skipped).
  static std::string Format(const std::vector<KeyPin>& pins);
  static std::vector<KeyPin> Parse(const std::string& text);

 private:
  void SaveLocked();

  platform::FileSystem& files_;
  const std::string file_;
  mutable std::mutex mutex_;
  std::map<std::string, KeyPin> pins_;     // by address; guarded by mutex_
  std::map<std::string, KeyPin> changed_;  // refused keys by address; guarded by mutex_
  std::string lastError_;                  // guarded by mutex_
};

}  // namespace brivak::manager
