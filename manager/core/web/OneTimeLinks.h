// One-time sign-in links for the desktop that runs the manager: the tray program asks for a key,
// opens the browser on http://127.0.0.1:PORT/console/link?key=KEY, and the console accepts that
// key once, from a loopback address only, within `lifetime`. The link then opens a normal session
// with the desktop's own credentials (the owner: the login the program was started with, or the
// administrator whose password the first-start page set), or, when the manager has no user list
// yet, the first-start page, whose form carries a key of its own (again good for one use).
//
// Threads: every member may be called from any thread; the table is guarded by the object's lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/core/commands/CommandUrls.h"
#include "manager/core/web/ConsoleSessions.h"
#include "platform/Clock.h"

namespace brivak::manager {

// What a key is good for: the sign-in link, or the first-start page's form.
enum class LinkPurpose { kSignIn, kFirstStart };

class OneTimeLinks {
 public:
  struct Options {
    std::chrono::milliseconds lifetime{std::chrono::minutes(5)};
    std::size_t maxOutstanding = 16;  // more: the oldest key is dropped
  };

  // `clock` must outlive the object.
  OneTimeLinks(const platform::Clock& clock, RandomBytes random, Options options);

  // A new key (64 hexadecimal digits) for `purpose`.
  std::string Issue(LinkPurpose purpose);
  // True once for a key issued for `purpose` that has not expired; the key is gone afterwards
  // whatever the answer (a key tried for the wrong purpose is spent as well).
  bool Consume(std::string_view key, LinkPurpose purpose);
  std::size_t Outstanding() const;

  // The credentials a sign-in link opens its session with; none: the link leads to the sign-in
  // page. Kept in memory only.
  void SetOwner(Credentials owner);
  std::optional<Credentials> Owner() const;
  // The program runs without a login: the first administrator who signs in on this computer (the
  // first-start page, or the sign-in page from a loopback address) becomes the owner, and the
  // program's login.
  void AwaitOwner();
  // While an owner is awaited: `login` becomes the owner, and true (once).
  bool AdoptOwner(const Credentials& login);

 private:
  struct Entry {
    LinkPurpose purpose;
    std::int64_t issuedMs;
  };
  const platform::Clock& clock_;
  const RandomBytes random_;
  const Options options_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> keys_;
  std::optional<Credentials> owner_;
  bool awaitingOwner_ = false;
};

// True for an IPv4 loopback address (127.0.0.0/8), "::1" and "::ffff:127.x.y.z".
bool IsLoopbackPeer(std::string_view address);

// "http://127.0.0.1:PORT/console/link?key=KEY".
std::string ConsoleLinkUrl(std::uint16_t port, std::string_view key);

// The browser's command for `url` from the setting `browsercommand`: the setting read as a command
// line (blanks separate arguments; double quotes group them, "" inside quotes is one quote), with
// the address as one more argument, or in place of the argument "%1" where the setting has one.
// Empty when the setting is blank: the system's browser is asked instead.
std::vector<std::string> BrowserCommand(std::string_view setting, const std::string& url);

// The user the first-start page writes into the manager's list, at level Admin.
std::string FirstStartUserName();

}  // namespace brivak::manager
