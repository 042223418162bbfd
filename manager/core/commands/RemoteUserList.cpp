/*
 * Reads the "getuserlist" reply and edits either the master store or one of the copies fetched
 * from lockers. The editor keeps each fetched copy (its host and its own store) in fetch order,
 * plus a Target naming the list shown. Every edit runs through ChangeList, which loads the target
 * store anew, applies a change function, enforces the last-Admin rule on the master, and saves.
 * Add and Edit check their input with CheckEntry before any store is read. FileUserListStore wraps
 * an IniFile opened as a private file with a process lock.
 */
#include "manager/core/commands/RemoteUserList.h"

#include <stdexcept>

#include "common/Hash.h"

namespace brivak::manager {

namespace {

constexpr std::string_view kOpenTag = "<userlist>";
constexpr std::string_view kCloseTag = "</userlist>";

// Case folding covers ASCII letters only; other bytes must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A user counts as an Admin when UserList::ReadLevel reads its section as kLevelAdmin.
std::size_t CountAdmins(const IniDocument& list) {
  std::size_t admins = 0;
  for (const std::string& name : list.SectionNames()) {
    if (UserList::ReadLevel(list, name) == kLevelAdmin) ++admins;
  }
  return admins;
}

// The list with every section named `oldName` (any case) spelled `newName`, in place.
IniDocument RenameSection(const IniDocument& list, std::string_view oldName, std::string_view newName) {
  // The sections are written out as text and parsed back, so the order of sections and of their
  // entries stays as it was.
  std::string text;
  for (const IniDocument::Section& section : list.Sections()) {
    text += "[" + (EqualsIgnoreCase(section.name, oldName) ? std::string(newName) : section.name) + "]\r\n";
    for (const IniDocument::Entry& entry : section.entries) text += entry.key + "=" + entry.value + "\r\n";
  }
  return IniDocument::Parse(text);
}

EditOutcome Refuse(std::string error) {
  return EditOutcome{false, std::move(error)};
}

std::optional<std::string> CheckEntry(std::string_view name, const std::string* password, int level) {
  // name.front() and name.back() are safe because names shorter than 2 characters were refused
  // first. The password is checked only when one is given: Edit without a new password passes
  // nullptr.
  if (name.size() < kMinUserNameLength) return "A user name needs at least 2 characters.";
  if (name.find_first_of("[]=\r\n") != std::string_view::npos || name.front() == ' ' || name.back() == ' ') {
    return "A user name cannot hold \"[\", \"]\", \"=\", line breaks or outer blanks.";
  }
  if (password && password->size() < kMinPasswordLength) return "A password needs at least 3 characters.";
  if (level < kLevelNone || level > kLevelAdmin) return "Unknown permission level.";
  return std::nullopt;
}

void WriteUser(IniDocument& list, std::string_view name, std::string_view hash, int level) {
  list.Write(name, "Password", hash);
  list.WriteInteger(name, "Permissions", level);
}

}  // namespace

FetchResult<IniDocument> ParseUserListReply(const HttpLookupResult& result) {
  if (result.outcome == HttpLookupResult::Outcome::ConnectTimeout) {
    return FetchResult<IniDocument>::Fail("Connection timed out requesting user list.");
  }
  // Every failure other than a timeout, including a reply without the tags, gets this one message
  // with the reply body.
  const std::string failure = "Exception getting user list. Response from host was: " + result.body;
  if (result.outcome != HttpLookupResult::Outcome::Ok || result.status != 200) {
    return FetchResult<IniDocument>::Fail(failure);
  }
  const std::size_t open = result.body.find(kOpenTag);
  if (open == std::string::npos) return FetchResult<IniDocument>::Fail(failure);
  const std::size_t start = open + kOpenTag.size();
  const std::size_t close = result.body.find(kCloseTag, start);
  // The closing tag is looked for only after the opening one.
  if (close == std::string::npos) return FetchResult<IniDocument>::Fail(failure);  // cut short
  return FetchResult<IniDocument>::Ok(
      IniDocument::Parse(std::string_view(result.body).substr(start, close - start)));
}

std::string UserListComputerEntry(std::string_view computerName, std::string_view remoteIP) {
  return std::string(computerName) + "(" + std::string(remoteIP) + ")";
}

std::string HostOfUserListEntry(std::string_view entry) {
  const std::size_t open = entry.rfind('(');
  if (open == std::string_view::npos) return {};
  const std::size_t close = entry.find(')', open);
  if (close == std::string_view::npos) return {};
  return std::string(entry.substr(open + 1, close - open - 1));
}

FileUserListStore::FileUserListStore(platform::FileSystem& files, std::string path)
    : file_(files, std::move(path), IniFile::Options{.privateFile = true, .processLock = true}) {}

IniDocument FileUserListStore::Load() const {
  return file_.Load();
}

void FileUserListStore::Save(const IniDocument& list) {
  // Save replaces the whole document inside Modify rather than merging entries into the stored
  // one.
  file_.Modify([&list](IniDocument& doc) { doc = list; });
}

// The one-argument form binds copies_ to the editor's own memoryCopies_, which is declared before
// copies_, so copies are kept in memory.
UserListEditor::UserListEditor(UserListStore& master) : master_(master), copies_(memoryCopies_) {}

UserListEditor::UserListEditor(UserListStore& master, UserListCopies& copies)
    : master_(master), copies_(copies) {}

void UserListEditor::ShowMaster() {
  shown_ = Target{View::Master, 0};
}

std::vector<std::string> UserListEditor::CopyHosts() const {
  std::vector<std::string> hosts;
  for (const Copy& copy : fetched_) hosts.push_back(copy.host);
  return hosts;
}

bool UserListEditor::ShowCopy(std::size_t index) {
  if (index >= fetched_.size()) return false;
  shown_ = Target{View::Computer, index};
  return true;
}

const std::string& UserListEditor::ComputerHost() const {
  // A static empty string lets the method return a reference when no copy is shown.
  static const std::string kNone;
  return shown_.view == View::Computer ? fetched_[shown_.copy].host : kNone;
}

IniDocument UserListEditor::ComputerCopy() const {
  return shown_.view == View::Computer ? fetched_[shown_.copy].store->Load() : IniDocument();
}

EditOutcome UserListEditor::ShowFetched(std::string_view host, const FetchResult<IniDocument>& fetched) {
  // A failed fetch returns before any store is made, so fetched_ and the view stay as they were.
  if (!fetched) return Refuse(fetched.error());
  Copy copy{std::string(host), nullptr};
  // The store is made and filled before the copy is added; if NewCopy or Save throws, the copy is
  // dropped and nothing changes.
  try {
    copy.store = copies_.NewCopy(host);
    copy.store->Save(fetched.value());
  } catch (const std::runtime_error& e) {
    return Refuse(std::string("The fetched list could not be kept: ") + e.what());
  }
  fetched_.push_back(std::move(copy));
  // A copy's index is its position in fetched_; copies are never removed, so a Target taken
  // earlier still names the same copy.
  shown_ = Target{View::Computer, fetched_.size() - 1};
  return {};
}

std::vector<UserRow> UserListEditor::Rows() const {
  std::vector<UserRow> rows;
  if (shown_.view == View::None) return rows;
  // Each call reads the store anew, so a change another writer made to the master file shows in
  // the next rows.
  const IniDocument list = shown_.view == View::Master ? master_.Load() : fetched_[shown_.copy].store->Load();
  for (const std::string& name : list.SectionNames()) {
    rows.push_back(UserRow{name, list.ReadString(name, "Password", ""),
                           IntToPermissions(UserList::ReadLevel(list, name))});
  }
  return rows;
}

template <typename Change>
EditOutcome UserListEditor::ChangeList(const Target& target, Change change) {
  if (target.view == View::None) return Refuse("No user list is shown.");
  // The target is checked again here because it may name a copy index that fetched_ does not hold.
  if (target.view == View::Computer && target.copy >= fetched_.size()) return Refuse("No such user list.");
  const bool master = target.view == View::Master;
  UserListStore& store = master ? master_ : *fetched_[target.copy].store;
  // The list is read anew: another manager or the login may have changed the master file.
  IniDocument list = store.Load();
  // Admins are counted before and after the change: a master that had no Admin to start with can
  // still be edited, and only a change that takes the count from above zero to zero is refused.
  // Example: a master whose only Admin is "root": deleting "root" counts 1 before and 0 after, so
  // nothing is saved.
  const std::size_t adminsBefore = CountAdmins(list);
  if (std::optional<std::string> refused = change(list)) return Refuse(std::move(*refused));
  if (master && adminsBefore > 0 && CountAdmins(list) == 0) {
    return Refuse("The manager's own user list must keep at least one Admin.");
  }
  try {
    // A failing Save leaves the stored list as it was, per the store's rule, and its message comes
    // back as the outcome.
    store.Save(list);
  } catch (const std::runtime_error& e) {
    return Refuse(e.what());
  }
  return {};
}

EditOutcome UserListEditor::Add(std::string_view name, std::string_view password, int level) {
  return Add(shown_, name, password, level);
}
EditOutcome UserListEditor::Edit(std::string_view oldName, std::string_view newName,
                                 const std::optional<std::string>& newPassword, int level) {
  return Edit(shown_, oldName, newName, newPassword, level);
}
EditOutcome UserListEditor::Delete(std::string_view name) {
  return Delete(shown_, name);
}

EditOutcome UserListEditor::Add(const Target& target, std::string_view name, std::string_view password,
                                int level) {
  // The password is copied so CheckEntry can take a pointer to it; Add always requires one.
  const std::string typed(password);
  if (std::optional<std::string> bad = CheckEntry(name, &typed, level)) return Refuse(std::move(*bad));
  return ChangeList(target, [&](IniDocument& list) -> std::optional<std::string> {
    // An existing section of that name in another case is respelled to the typed name first, so
    // WriteUser writes into it and it keeps its place.
    if (list.SectionExists(name)) list = RenameSection(list, name, name);  // the new spelling wins
    WriteUser(list, name, Hash(password), level);
    return std::nullopt;
  });
}

EditOutcome UserListEditor::Edit(const Target& target, std::string_view oldName, std::string_view newName,
                                 const std::optional<std::string>& newPassword, int level) {
  if (std::optional<std::string> bad = CheckEntry(newName, newPassword ? &*newPassword : nullptr, level)) {
    return Refuse(std::move(*bad));
  }
  return ChangeList(target, [&](IniDocument& list) -> std::optional<std::string> {
    if (!list.SectionExists(oldName)) return "No user named " + std::string(oldName) + ".";
    // The hash is read before any erase or rename, so a rename without a new password keeps the
    // stored hash.
    const std::string hash = newPassword ? Hash(*newPassword) : list.ReadString(oldName, "Password", "");
    if (EqualsIgnoreCase(oldName, newName)) {
      // Same user (names match without regard to case): erasing the old name would erase it.
      list = RenameSection(list, oldName, newName);
    } else {
      // For different names the old section goes first; a section already holding newName is
      // respelled and then overwritten by WriteUser.
      list.EraseSection(oldName);
      if (list.SectionExists(newName)) list = RenameSection(list, newName, newName);
    }
    WriteUser(list, newName, hash, level);
    return std::nullopt;
  });
}

EditOutcome UserListEditor::Delete(const Target& target, std::string_view name) {
  return ChangeList(target, [&](IniDocument& list) -> std::optional<std::string> {
    // Delete needs no CheckEntry; it refuses only a name that is not in the list.
    if (!list.SectionExists(name)) return "No user named " + std::string(name) + ".";
    list.EraseSection(name);
    return std::nullopt;
  });
}

}  // namespace brivak::manager
