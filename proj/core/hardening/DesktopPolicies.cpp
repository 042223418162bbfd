/*
 * Changes desktop settings while a lock runs and puts them back afterwards. Each changed setting's
 * original value is kept in entries_ and mirrored to a tab-separated record file, so a later start
 * can restore what an interrupted lock left changed. Change records the original before writing.
 * Restore writes it back and drops the entry. RestoreLeftBehind merges the file into memory and
 * restores everything it can. The disable and enable pairs restore in the reverse of their change
 * order.
 */
#include "proj/core/hardening/DesktopPolicies.h"

#include <algorithm>
#include <sstream>

namespace brivak::core {

namespace {

std::string Name(const platform::DesktopSetting& setting) {
  return setting.schema + " " + setting.key;
}

// Tabs and line breaks cannot occur in the fields of GSettings ids; values keep the rest.
std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return text;
}

}  // namespace

std::string FormatPolicyRecord(const std::vector<RecordedSetting>& entries) {
  std::string text;
  for (const auto& entry : entries) {
    text += OneLine(entry.setting.schema) + "\t" + OneLine(entry.setting.key) + "\t" +
            OneLine(entry.original) + "\n";
  }
  return text;
}

std::vector<RecordedSetting> ParsePolicyRecord(const std::string& text) {
  std::vector<RecordedSetting> entries;
  std::istringstream in(text);
  std::string line;
  // A line needs two tabs and a non-empty schema and key, or it is skipped. The value is
  // everything after the second tab and may be empty. For example, "s\tk\tfalse" gives schema "s",
  // key "k" and original "false". A trailing CR is dropped so a record with CRLF line ends still
  // parses.
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto first = line.find('\t');
    if (first == std::string::npos) continue;
    const auto second = line.find('\t', first + 1);
    if (second == std::string::npos || first == 0 || second == first + 1) continue;
    entries.push_back(
        {{line.substr(0, first), line.substr(first + 1, second - first - 1)}, line.substr(second + 1)});
  }
  return entries;
}

DesktopPolicies::DesktopPolicies(platform::DesktopSettings& settings, platform::FileSystem& files,
                                 std::string recordPath, LogSink& log)
    : settings_(settings), files_(files), recordPath_(std::move(recordPath)), log_(log) {}

// An empty record removes the file instead of writing an empty one. A setting whose change is
// recorded in memory but not on disk makes this return false.
bool DesktopPolicies::SaveRecord() {
  const platform::FileResult result =
      entries_.empty() ? files_.RemoveFile(recordPath_)
                       : files_.ReplaceFile(recordPath_, FormatPolicyRecord(entries_), 0600);
  if (!result) log_.Mem("EX: " + result.error);
  return result.ok();
}

// Only the first Change of a setting records its original. A later change keeps that first value,
// so Restore goes back to the state from before the lock. If the setting already holds
// `lockValue`, the result is true and nothing is recorded.
bool DesktopPolicies::Change(const platform::DesktopSetting& setting, const std::string& lockValue) {
  const auto known = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const RecordedSetting& entry) { return entry.setting == setting; });
  // When this call added the entry, a failed write removes it again. A setting recorded by an
  // earlier call stays recorded.
  const bool recordedNow = known == entries_.end();
  if (recordedNow) {
    const auto original = settings_.Read(setting);
    if (!original) return false;
    if (*original == lockValue) return true;  // nothing to change, nothing to restore
    entries_.push_back({setting, *original});
    if (!SaveRecord()) {
      entries_.pop_back();  // no change without its original on disk
      log_.Mem("Not changing " + Name(setting) + ": its value could not be recorded.");
      return false;
    }
  }
  if (settings_.Write(setting, lockValue)) return true;
  log_.Mem("Could not change " + Name(setting));
  // Unchanged: nothing to restore (a refused write would be refused again at every start).
  if (recordedNow) {
    entries_.pop_back();
    SaveRecord();
  }
  return false;
}

// The search starts from the newest entry. std::next(it).base() is the forward iterator to the
// same element, which erase needs.
bool DesktopPolicies::Restore(const platform::DesktopSetting& setting) {
  const auto it = std::find_if(entries_.rbegin(), entries_.rend(),
                               [&](const RecordedSetting& entry) { return entry.setting == setting; });
  if (it == entries_.rend()) return true;
  if (!settings_.Write(setting, it->original)) {
    log_.Mem("Could not restore " + Name(setting) + " to " + it->original);
    return false;  // stays in the record for the next start
  }
  entries_.erase(std::next(it).base());
  SaveRecord();
  return true;
}

std::optional<std::string> DesktopPolicies::ReadLogged(const platform::DesktopSetting& setting,
                                                       const char* name) {
  auto value = settings_.Read(setting);
  log_.Debug(std::string(name) + ": " + (value ? *value : std::string("none")));
  return value;
}

// The two reads are for the debug trace only. AutoRun changes only for an administrator, while
// AutoPlay changes in either case.
void DesktopPolicies::SetAutoRun(bool isAdmin) {
  ReadLogged(kAutoRunSetting, "GetGlobalAutoRunSetting");
  ReadLogged(kAutoPlaySetting, "GetDisableAutoPlaySetting");
  if (isAdmin) {
    log_.Mem("Setting new AutoRun parameters...");
    Change(kAutoRunSetting, "true");
  } else {
    log_.Mem("Skipping set of AutoRun parameters (Not Admin)");
  }
  Change(kAutoPlaySetting, "false");
  log_.LastMem("Done.");
}

void DesktopPolicies::RestoreAutoRun() {
  log_.Mem("Restoring AutoRun setting...");
  // What was never changed (not an administrator, no such schema) is not in the record.
  Restore(kAutoRunSetting);
  Restore(kAutoPlaySetting);
  log_.Mem("Done.");
}

void DesktopPolicies::DisableBalloonTips() {
  Change(kBannersSetting, "false");
  Change(kDunstPausedSetting, "true");
}

// This runs in the reverse of DisableBalloonTips' order.
void DesktopPolicies::EnableBalloonTips() {
  Restore(kDunstPausedSetting);
  Restore(kBannersSetting);
}

void DesktopPolicies::DisableSystemEntries() {
  log_.Debug("changeNTlock: Locked = ");
  log_.Debug("false");
  for (const SystemEntry& entry : SystemEntries()) {
    // The entry is read first so that a setting absent from this desktop is skipped silently.
    // Otherwise Change would fail its own read and log an exception.
    const auto found = settings_.Read(entry.setting);
    if (!found) continue;  // no such entry on this desktop
    log_.Debug("ChangeSysPolicy(" + entry.setting.key + ") -> turnOn=0");
    if (!Change(entry.setting, "1")) log_.Mem(std::string("EXCEPTION on ") + entry.name);
  }
}

void DesktopPolicies::EnableSystemEntries() {
  log_.Debug("changeNTlock: Locked = ");
  log_.Debug("true");
  // Entries are restored in the reverse of the order DisableSystemEntries changed them.
  for (auto it = SystemEntries().rbegin(); it != SystemEntries().rend(); ++it) {
    if (!Restore(it->setting)) log_.Mem(std::string("EXCEPTION on ") + it->name);
  }
}

// Without a record file, nothing is logged or restored. Entries already in memory win over file
// entries for the same setting.
void DesktopPolicies::RestoreLeftBehind() {
  const auto text = files_.ReadFile(recordPath_);
  if (!text) return;
  for (auto& entry : ParsePolicyRecord(*text)) {
    const bool known = std::any_of(entries_.begin(), entries_.end(),
                                   [&](const RecordedSetting& e) { return e.setting == entry.setting; });
    if (!known) entries_.push_back(std::move(entry));
  }
  log_.Mem("Restoring the desktop settings a lock left changed...");
  bool all = true;
  // The walk goes from newest to oldest. After an erase, the returned forward iterator is wrapped
  // back so the walk resumes at the element before the erased one.
  for (auto it = entries_.rbegin(); it != entries_.rend();) {
    if (settings_.Write(it->setting, it->original)) {
      log_.Debug("Restored " + Name(it->setting) + " = " + it->original);
      it = std::make_reverse_iterator(entries_.erase(std::next(it).base()));
    } else if (!settings_.Read(it->setting)) {
      // The setting is gone from this desktop (its schema removed): nothing left to restore.
      log_.Mem("Dropped " + Name(it->setting) + " from the record: this desktop has no such setting.");
      it = std::make_reverse_iterator(entries_.erase(std::next(it).base()));
    } else {
      log_.Mem("Could not restore " + Name(it->setting) + " to " + it->original);
      all = false;
      ++it;
    }
  }
  // Only the entries that could not be restored are written back, for the next start. When every
  // entry was restored or dropped, the file is removed.
  SaveRecord();
  log_.LastMem(all ? "Done." : "Not all.");
}

}  // namespace brivak::core
