/*
 * Keeps the settings record and the list's sort key in memory under a lock, filled by Load from
 * the registry store and written back by Save, SaveShown or SaveAndReload. Each accessor copies
 * under the lock, and the store is read or written only while the lock is released. If a store
 * call throws, the values held here stay as they were. The time-out helpers derive their values
 * from the current record on each call.
 */
#include "manager/app/service/ServiceSettings.h"

#include <algorithm>

#include "manager/core/inventory/SortComputers.h"

namespace brivak::manager::app {

void ServiceSettings::Load() {
  StoredManagerSettings loaded = LoadSettings(registry_);
  MutexLock lock(mutex_);
  stored_ = std::move(loaded);
}

TmanagerSettings ServiceSettings::Current() const {
  MutexLock lock(mutex_);
  return stored_.settings;
}

int ServiceSettings::LastCol() const {
  MutexLock lock(mutex_);
  return stored_.lastCol;
}

void ServiceSettings::Set(const TmanagerSettings& settings) {
  MutexLock lock(mutex_);
  stored_.settings = settings;
}

void ServiceSettings::SetAutoRefresh(bool on, std::optional<int> refreshtimeMs) {
  MutexLock lock(mutex_);
  stored_.settings.autorefresh = on;
  if (refreshtimeMs) stored_.settings.refreshtime = *refreshtimeMs;
}

int ServiceSettings::NextSortKeyFor(int column) {
  MutexLock lock(mutex_);
  // NextSortKey derives the new key from the previous key and the clicked column; the result is
  // stored so that the next click starts from it.
  stored_.lastCol = NextSortKey(stored_.lastCol, column);
  return stored_.lastCol;
}

TmanagerSettings ServiceSettings::SaveAndReload(const TmanagerSettings& settings,
                                                std::string_view webserverportText) {
  // LastCol takes and releases the lock on its own. After the write, only the sort key is
  // refreshed from the store; the record in use stays unchanged until Set is called.
  manager::SaveSettings(registry_, settings, LastCol(), webserverportText);
  const StoredManagerSettings loaded = LoadSettings(registry_);
  MutexLock lock(mutex_);
  stored_.lastCol = loaded.lastCol;
  return loaded.settings;
}

void ServiceSettings::Save() {
  StoredManagerSettings values;
  {
    MutexLock lock(mutex_);
    values = stored_;
  }
  manager::SaveSettings(registry_, values);
}

void ServiceSettings::SaveShown(const TmanagerSettings& shown, std::string_view webserverportText) {
  manager::SaveSettings(registry_, shown, LastCol(), webserverportText);
}

LookupTimeouts ServiceSettings::StatusTimeouts(std::chrono::milliseconds readTimeout) const {
  // A scantimeout of zero or less becomes 1 ms. For example, scantimeout 500 with readTimeout 2000
  // gives {500, 500}, and with readTimeout 300 gives {500, 300}.
  const std::chrono::milliseconds connect(std::max(1, Current().scantimeout));
  return {connect, std::min(connect, readTimeout)};
}

std::chrono::milliseconds ServiceSettings::HttpTimeout() const {
  return std::chrono::milliseconds(std::max(1, Current().httptimeout));
}

}  // namespace brivak::manager::app
