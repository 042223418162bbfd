/*
 * Chooses the file that holds the manager's user list and handles the first start without an
 * administrator. FindUserListPlace takes the given path, or else the config-root file, creating
 * its folder and copying in an old list exclusively; every result carries a path, plus an optional
 * note or error. NeedsFirstAdmin loads the list through a logger that discards everything, and
 * SetFirstAdmin checks the form and turns an exception from AddUser into the message shown to the
 * user.
 */
#include "manager/core/settings/UserListPlace.h"

#include <exception>

namespace brivak::manager {

namespace {

// A LogSink whose every method does nothing, so the check in NeedsFirstAdmin leaves no log lines.
class NoLog : public LogSink {
 public:
  void WriteLog(std::string_view) override {}
  void Mem(std::string_view) override {}
  void LastMem(std::string_view) override {}
  void Debug(std::string_view) override {}
};

// e.g. "  admin\t" gives "admin"; an all-blank text gives "", which SetFirstAdmin then refuses.
std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

UserListPlace FindUserListPlace(platform::FileSystem& files, const std::optional<std::string>& given,
                                const std::string& configRoot, const std::string& oldPath) {
  UserListPlace place;
  if (given) {
    place.path = *given;
    return place;
  }
  const std::string folder = configRoot + "/brivak";
  place.path = folder + "/userlist.dat";
  // An existing list is used as it is: no folder is made and no old list copied.
  if (files.IsFile(place.path)) return place;
  const platform::FileResult made = files.CreateFolders(folder, 0700);
  if (!made) {
    place.error = made.error;
    return place;
  }
  // There is no copy when there is no old path, when it is the new place itself, or when no file
  // is there; the place is returned without a note.
  if (oldPath.empty() || oldPath == place.path || !files.IsFile(oldPath)) return place;
  const std::optional<std::string> old = files.ReadFile(oldPath);
  if (!old) {
    place.error = oldPath + ": cannot read the old user list";
    return place;
  }
  const platform::CreateResult copied = files.CreateExclusive(place.path, *old, 0600);
  // Only kFailed sets an error and only kCreated a note; any other outcome leaves both empty.
  if (copied.outcome == platform::CreateOutcome::kFailed) {
    place.error = copied.error;
  } else if (copied.outcome == platform::CreateOutcome::kCreated) {
    place.note = "Copied the user list from " + oldPath + " to " + place.path + ".";
  }
  return place;
}

bool NeedsFirstAdmin(const UserList& users) {
  NoLog log;
  return !HasOneAdmin(users.LoadUserList(log));
}

std::string SetFirstAdmin(UserList& users, std::string_view name, std::string_view password,
                          std::string_view again) {
  const std::string user = Trimmed(name);
  if (user.empty()) return "Enter the administrator's user name.";
  if (password.empty()) return "Enter a password.";
  if (password != again) return "The passwords do not match.";
  try {
    // Any std::exception from AddUser becomes the returned message; an empty return means the
    // administrator was written.
    users.AddUser(user, password, kLevelAdmin);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace brivak::manager
