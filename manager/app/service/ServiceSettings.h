// The settings part of the manager's controller: the settings record and the list's sort key as
// the controller uses them, loaded from and written to the manager's store (`LoadSettings`,
// `SaveSettings`). Applying them (the refresh timer, the web server) is the facade's job.
//
// Threads: every member may be called from any thread; the values are guarded by the part's own
// lock, which is never held while the store is written or anything else is called.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "common/Mutex.h"
#include "manager/core/settings/ManagerSettings.h"
#include "manager/core/inventory/StatusLookups.h"
#include "platform/RegistryStore.h"

namespace brivak::manager::app {

class ServiceSettings {
 public:
  explicit ServiceSettings(platform::RegistryStore& registry) : registry_(registry) {}

  // `LoadSettings`: the record and the sort key from the store.
  void Load();
  TmanagerSettings Current() const;
  int LastCol() const;
  // Takes the record (not written to the store).
  void Set(const TmanagerSettings& settings);
  // The automatic refresh alone.
  void SetAutoRefresh(bool on, std::optional<int> refreshtimeMs);
  // `lvColumnClick`: the next sort key for a click on `column`, kept.
  int NextSortKeyFor(int column);

  // "Save and Apply"'s store part: writes `settings` (the port from its text when it parses) with
  // the current sort key, reads the store again and returns what it holds now. Throws when the
  // store cannot be written.
  TmanagerSettings SaveAndReload(const TmanagerSettings& settings, std::string_view webserverportText);
  // Writes the current record and sort key. Throws when the store cannot be written.
  void Save();
  // Writes `shown` (the port from its text when it parses) with the current sort key; the record
  // in use stays as it is. Throws when the store cannot be written.
  void SaveShown(const TmanagerSettings& shown, std::string_view webserverportText);

  // A status query waits for its reply no longer than for its connection (`scantimeout`), and
  // never longer than `readTimeout`.
  LookupTimeouts StatusTimeouts(std::chrono::milliseconds readTimeout) const;
  // The connect time-out of commands and fetches (`httptimeout`).
  std::chrono::milliseconds HttpTimeout() const;

 private:
  platform::RegistryStore& registry_;
  mutable Mutex mutex_;
  StoredManagerSettings stored_ BRIVAK_GUARDED_BY(mutex_);
};

}  // namespace brivak::manager::app
