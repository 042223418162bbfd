// The headless manager's login: the user name and password come from a file that only its owner
// may read ("user\npassword"), or from the terminal (the password typed without echo). The pair is
// then checked like the window's login (ManagerLogin against the manager's own user list).
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "common/UserList.h"
#include "platform/FileSystem.h"
#include "platform/Terminal.h"

namespace brivak::manager::app {

struct LoginPair {
  std::string user;
  std::string password;
};

struct LoginRead {
  std::optional<LoginPair> pair;
  std::string error;  // when there is no pair
};

// "user\npassword" with an optional final line break (CR LF too). Both must be non-empty; a third
// non-empty line is refused (the file is probably not what was meant).
LoginRead ParseLoginText(std::string_view text);

// Reads a login file. Refused (with the reason) when it is not a regular file of this user, cannot
// be read, or another user may read it (FileSystem::ReadPrivateFile): the password would not be
// the owner's secret.
LoginRead ReadLoginFile(const platform::FileSystem& files, const std::string& path);

// Asks on `out` for the user name ("administrator" when the answer is empty) and the password, and
// reads both from the terminal; the password is typed without echo.
LoginRead PromptLogin(platform::Terminal& terminal, std::ostream& out);

// The first start without an administrator in `users`: asks on `out` for the user name
// ("administrator" when empty) and the password twice (without echo), up to three times, and
// writes the list. The pair chosen is the login. Without a terminal (the input ends), the error
// says how to make the list.
LoginRead PromptFirstAdmin(platform::Terminal& terminal, std::ostream& out, UserList& users);

}  // namespace brivak::manager::app
