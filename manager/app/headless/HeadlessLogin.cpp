/*
 * Turns a login into a user name and password pair, read from a file or asked for on the terminal.
 * Each function returns a LoginRead holding either the pair or a message that tells the user what
 * went wrong. ReadLoginFile gets the text through the file system's private read, which turns down
 * files that others may read, that belong to someone else or that are over the size cap, and then
 * hands the text to ParseLoginText. PromptLogin asks for an existing login, while PromptFirstAdmin
 * asks for a new administrator and writes it into the list through SetFirstAdmin.
 */
#include "manager/app/headless/HeadlessLogin.h"

#include <ostream>
#include <vector>

#include "manager/core/settings/Login.h"
#include "manager/core/settings/UserListPlace.h"

namespace brivak::manager::app {

namespace {

// The cap handed to ReadPrivateFile; a longer file comes back as kTooLong.
constexpr std::size_t kMaxLoginFileBytes = 4096;

// Drops a single trailing carriage return, so a file with CRLF line ends gives the same lines as
// one with LF.
std::string StripLineEnd(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

LoginRead ParseLoginText(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // With `<=`, text that ends in a newline yields one last empty piece, e.g. "admin\nsecret\n"
  // gives "admin", "secret", "".
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view piece =
        text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
    lines.push_back(StripLineEnd(std::string(piece)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 2)
    return {std::nullopt, "The login file must hold two lines: the user name, then the password."};
  // Only a truly empty line is refused; a line of spaces passes as a name or password.
  if (lines[0].empty() || lines[1].empty())
    return {std::nullopt, "The login file holds an empty user name or password."};
  return {LoginPair{lines[0], lines[1]}, {}};
}

LoginRead ReadLoginFile(const platform::FileSystem& files, const std::string& path) {
  using platform::PrivateReadOutcome;
  const platform::PrivateReadResult read = files.ReadPrivateFile(path, kMaxLoginFileBytes);
  switch (read.outcome) {
    case PrivateReadOutcome::kRead:
      return ParseLoginText(read.text);
    case PrivateReadOutcome::kCannotOpen:
      return {std::nullopt, "Cannot open the login file " + path + ": " + read.reason};
    case PrivateReadOutcome::kCannotRead:
      return {std::nullopt, "Cannot read the login file " + path + ": " + read.reason};
    case PrivateReadOutcome::kNotAFile:
      return {std::nullopt, "The login file " + path + " is not a regular file."};
    case PrivateReadOutcome::kOthersMayRead:
      return {std::nullopt, "The login file " + path + " may be read by other users; allow only its owner (" +
                                read.reason + ") and try again."};
    case PrivateReadOutcome::kNotOwner:
      return {std::nullopt, "The login file " + path + " does not belong to this user."};
    case PrivateReadOutcome::kTooLong:
      return {std::nullopt, "The login file " + path + " is too long."};
  }
  // Reached only for an outcome outside the cases above.
  return {std::nullopt, "Cannot read the login file " + path + "."};
}

LoginRead PromptLogin(platform::Terminal& terminal, std::ostream& out) {
  out << kLoginPrompt << "\nUser name [" << kLoginDefaultUser << "]: " << std::flush;
  std::optional<std::string> user = terminal.ReadLine(false);
  // No line at all (input ended) stops here; an empty line instead takes the default user.
  if (!user) return {std::nullopt, "No login was given."};
  if (user->empty()) user = std::string(kLoginDefaultUser);
  out << "Password: " << std::flush;
  const std::optional<std::string> password = terminal.ReadLine(true);
  if (!password || password->empty()) return {std::nullopt, "No password was given."};
  return {LoginPair{*user, *password}, {}};
}

LoginRead PromptFirstAdmin(platform::Terminal& terminal, std::ostream& out, UserList& users) {
  const std::string howTo =
      "No user list with an administrator at " + users.Path() +
      ". Start \"brivakmanager -headless\" on a terminal to choose the administrator's password, or give "
      "\"-login FILE\" (the user name and the password on two lines, a file only you may read) to make it "
      "from that file.";
  out << "This is the first start: there is no user list with an administrator at " << users.Path()
      << ".\nChoose the administrator's user name and password (the lockers must know the same pair).\n";
  // Three tries: a rejected pair prints SetFirstAdmin's problem and asks again, while ended input
  // returns the how-to text at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    out << "User name [" << kLoginDefaultUser << "]: " << std::flush;
    std::optional<std::string> user = terminal.ReadLine(false);
    if (!user) return {std::nullopt, howTo};
    if (user->empty()) user = std::string(kLoginDefaultUser);
    out << "Password: " << std::flush;
    const std::optional<std::string> password = terminal.ReadLine(true);
    if (!password) return {std::nullopt, howTo};
    out << "\nThe password again: " << std::flush;
    const std::optional<std::string> again = terminal.ReadLine(true);
    if (!again) return {std::nullopt, howTo};
    out << '\n';
    // Both entries go to SetFirstAdmin so it can check that they match; an empty result means the
    // list was written.
    const std::string problem = SetFirstAdmin(users, *user, *password, *again);
    if (problem.empty()) {
      out << "The user list is written: " << users.Path() << std::endl;
      return {LoginPair{*user, *password}, {}};
    }
    out << problem << '\n';
  }
  return {std::nullopt, "No administrator was chosen."};
}

}  // namespace brivak::manager::app
