// The update script ("update.sh") that every locker runs to refresh itself from the master station,
// and the checks on the values written into it. The master publishes its deployment folder
// read-only as the rsync module "BrivakDeploy" to its rsync user only; the script stops the running brivak3
// with "/r" (a lock is handed over to the watchdog, and the restarted brivak3 locks again), checks that the
// master answers, copies the published folder into a private folder, checks it, installs it, and starts
// brivak3 again. A locker that holds manager keys (managerkeys.pem in its data folder, from its
// deployment) installs nothing unless the folder's manifest (manifest.sha256) is signed by one of them
// (manifest.sig, checked with `openssl dgst -verify`) and lists every copied file with its SHA-256;
// a refused update leaves every file as it was and says why in the day log.
//
// Every value written into the script is quoted for the shell, and the master's address must be a
// dotted IPv4 address or a host name: the script runs on every locker, so nothing else may reach
// it. Plain text functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace brivak::core {

inline constexpr const char* kUpdateScriptName = "update.sh";
// The rsync module under which the master publishes its deployment folder.
inline constexpr const char* kDeployModule = "BrivakDeploy";
// The rsync user the module admits ("auth users"), and the file beside the locker's settings
// (~/.config/brivak/) that holds its secret, readable by its owner only.
inline constexpr const char* kDeployUser = "brivak";
inline constexpr const char* kDeploySecretFile = "deploy.secret";
// The rsync daemon's own port; the setting DeployPort names another one.
inline constexpr int kDefaultDeployPort = 873;

// A dotted IPv4 address (four decimal numbers 0..255, no leading zeros beyond a lone "0") or a host
// name (labels of letters, digits and hyphens, 1..63 characters, no hyphen at either end, at most
// 253 characters in all, not all-numeric). Anything else, an empty text included, is refused.
bool IsValidMasterAddress(std::string_view text);

// `text` as one shell word in single quotes (a quote inside becomes '\'').
std::string ShellQuote(std::string_view text);

struct UpdateScriptResult {
  std::string script;  // the whole script, LF line ends; empty when refused
  std::string error;   // why no script was written; empty on success
  bool ok() const { return error.empty(); }
};

// The script for the master `masterIP` and this machine's program folder `appPath` (ending in
// "/"), whose rsync daemon listens on `port` (0: the daemon's own port). Refused, with the reason,
// for a master address that IsValidMasterAddress refuses, a port outside 0..65535, or an appPath
// that is not an absolute folder path.
UpdateScriptResult UpdateScriptText(std::string_view masterIP, std::string_view appPath, int port = 0);

}  // namespace brivak::core
