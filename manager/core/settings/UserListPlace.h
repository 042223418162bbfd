// Where the manager keeps its own user list (the logins of the window, the headless mode and the
// console), and its first start without one.
//
// The list lives where its user can write it: <config>/brivak/userlist.dat (Linux:
// ${XDG_CONFIG_HOME:-$HOME/.config}, the folder the systemd unit names), never beside an installed
// program. A list an earlier version kept beside the program is copied there once, owner-only, and
// left where it was. Without a list holding an Admin, the first start asks for the administrator's
// name and password (the window in a dialog, the headless mode on the terminal) and writes it.
// Pure decisions over the FileSystem seam; thread-safe as the seam is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/UserList.h"
#include "platform/FileSystem.h"

namespace brivak::manager {

struct UserListPlace {
  std::string path;   // the list to use
  std::string note;   // what was done, for the log ("Copied the user list from A to B."); may be empty
  std::string error;  // the folder could not be made or the old list not copied; `path` is still the place
};

// `given` (the -userlist option) is used as it is. Otherwise <configRoot>/brivak/userlist.dat; when
// no file is there and `oldPath` holds one, it is copied there (mode 0600, in a 0700 folder).
UserListPlace FindUserListPlace(platform::FileSystem& files, const std::optional<std::string>& given,
                                const std::string& configRoot, const std::string& oldPath);

// True when the list holds no Admin (missing, empty or only other levels): the first start asks
// for the administrator.
bool NeedsFirstAdmin(const UserList& users);

// Writes the first administrator: `name` (surrounding blanks removed) with `password`, which must
// be typed the same twice. Empty on success, else what to tell the user ("The passwords do not
// match.", or why the list could not be written).
std::string SetFirstAdmin(UserList& users, std::string_view name, std::string_view password,
                          std::string_view again);

}  // namespace brivak::manager
