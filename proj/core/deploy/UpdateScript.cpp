/*
 * Builds the update.sh text that a deployed locker runs to pull its files from the master over
 * rsync, after checking the values pasted into it. IsValidMasterAddress accepts a dotted IPv4
 * address or a host name of letter, digit and hyphen labels. ShellQuote puts MasterIP and the
 * program folder into single-quoted assignments. The script stops brivak3 and copies the master's
 * module into a temporary folder. It checks a signed manifest when the locker holds manager keys,
 * installs into the program and data folders, and starts brivak3 again.
 */
#include "proj/core/deploy/UpdateScript.h"

#include <cctype>
#include <vector>

#include "proj/core/settings/BrivakSettings.h"

namespace brivak::core {
namespace {

// ASCII ranges only, so unlike std::isalnum the result does not depend on the locale.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Splits at every dot and keeps empty labels: "a..b" gives "a", "", "b", and "" gives one empty
// label. The views point into text, which must outlive them.
std::vector<std::string_view> Labels(std::string_view text) {
  std::vector<std::string_view> labels;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    labels.push_back(
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return labels;
    start = dot + 1;
  }
}

// An empty label is not all digits, which keeps a name like "1..2" out of the numeric branch.
bool AllDigits(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

bool IsDottedIPv4(const std::vector<std::string_view>& labels) {
  if (labels.size() != 4) return false;
  for (std::string_view label : labels) {
    if (!AllDigits(label) || label.size() > 3 || (label.size() > 1 && label[0] == '0')) return false;
    if (std::stoi(std::string(label)) > 255) return false;
  }
  return true;
}

// One to 63 ASCII letters, digits and hyphens, not starting or ending with a hyphen.
bool IsHostLabel(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    if (!IsLetterOrDigit(c) && c != '-') return false;
  }
  return true;
}

}  // namespace

bool IsValidMasterAddress(std::string_view text) {
  // Names longer than 253 characters are refused before splitting.
  if (text.empty() || text.size() > 253) return false;
  const std::vector<std::string_view> labels = Labels(text);
  bool allNumeric = true;
  for (std::string_view label : labels) {
    if (!AllDigits(label)) allNumeric = false;
  }
  // A name made of numbers only is an address, and then it must be a whole, valid one.
  if (allNumeric) return IsDottedIPv4(labels);
  // "10.0.0" is refused (all numeric, three labels), while "host-1.lan" and a mix such as "a.10"
  // pass here.
  for (std::string_view label : labels) {
    if (!IsHostLabel(label)) return false;
  }
  return true;
}

// Inside single quotes the shell expands nothing, so each ' is closed, escaped and reopened: it's
// becomes 'it'\''s'.
std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  return quoted;
}

// An unfit MasterIP, port or appPath yields an empty text and a reason; otherwise the result holds
// the script and an empty reason.
UpdateScriptResult UpdateScriptText(std::string_view masterIP, std::string_view appPath, int port) {
  if (!IsValidMasterAddress(masterIP)) {
    return {"", "MasterIP \"" + std::string(masterIP) +
                    "\" is neither an IPv4 address nor a host name; no update script was written"};
  }
  if (port < 0 || port > 65535) {
    return {"", "the master's port " + std::to_string(port) +
                    " is not a port number; no update script was written"};
  }
  // appPath must start and end with '/' and hold no line break, because the script joins it
  // directly to file names, as in ${APPPATH}brivak3, on single lines.
  if (appPath.empty() || appPath.front() != '/' || appPath.back() != '/' ||
      appPath.find_first_of("\r\n") != std::string_view::npos) {
    return {"", "the program folder \"" + std::string(appPath) +
                    "\" is not an absolute folder path; no update script was written"};
  }
  std::string s;
  auto line = [&s](std::string_view text) {
    s += text;
    s += '\n';
  };
  line("#!/bin/sh");
  line("echo \"Brivak is updating ...\"");
  line("#");
  line("echo \"------------------------------\"");
  line("echo \"     Brivak Update Script\"");
  line("echo \"------------------------------\"");
  line("echo");
  line("echo");
  line("");
  line("MASTER=" + ShellQuote(masterIP));
  line("APPPATH=" + ShellQuote(appPath));
  // Port 0 or the default deploy port leaves the port out of the rsync URL; a port such as 8873
  // gives "@$MASTER:8873/".
  const std::string portPart = port == 0 || port == kDefaultDeployPort ? "" : ":" + std::to_string(port);
  line("DATA=\"${XDG_DATA_HOME:-$HOME/.local/share}/Brivak 3.0/\"");
  line("# The module admits only its rsync user, with the secret kept in a file of this user's own.");
  line("SECRET=\"${XDG_CONFIG_HOME:-$HOME/.config}/brivak/" + std::string(kDeploySecretFile) + "\"");
  line("SOURCE=\"rsync://" + std::string(kDeployUser) + "@$MASTER" + portPart + "/" + kDeployModule + "/\"");
  // The positional parameters hold the rsync password option. They stay empty when the secret is
  // missing, not owned by this user, or carries any group or other permission bit (find -perm
  // /077). So "$@" adds --password-file only for an owner-only file.
  line("if [ ! -f \"$SECRET\" ]; then");
  line("  echo \"The deployment secret $SECRET is missing; the master will refuse the copy.\"");
  line("  set --");
  line("elif [ -n \"$(find \"$SECRET\" -prune -perm /077)\" ] || [ ! -O \"$SECRET\" ]; then");
  line("  echo \"The deployment secret $SECRET is readable by others or not yours; it is not used.\"");
  line("  set --");
  line("else");
  line("  set -- --password-file=\"$SECRET\"");
  line("fi");
  line("");
  line("# This line closes Brivak within the window.");
  line("# brivak3 /UPDATEKILL");
  line("");
  line("echo \"Terminating Brivak...\"");
  line("\"${APPPATH}brivak3\" /r");
  line("# A lock is handed over to the watchdog, which keeps the screens covered until brivak3 runs again.");
  line("# Waits (up to 30 s) until no program of this user runs from this folder's brivak3.");
  line("running() {");
  line("  for exe in /proc/[0-9]*/exe; do");
  line("    [ \"$(readlink \"$exe\" 2>/dev/null)\" = \"${APPPATH}brivak3\" ] && return 0");
  line("  done");
  line("  return 1");
  line("}");
  // 150 rounds of 0.2 s make the 30 s limit; after it the update goes on even if brivak3 still
  // runs.
  line("i=0");
  line("while [ \"$i\" -lt 150 ] && running; do");
  line("  sleep 0.2");
  line("  i=$((i + 1))");
  line("done");
  line("");
  line("");
  line("# A line in today's day log of brivak3 (the data folder's Logs, owner-only).");
  // The subshell keeps umask 077 limited to the log folder and file. A new day's file starts with
  // a header line, and every line ends in CR LF.
  line("daylog() {");
  line("  LOGS=\"${DATA}Logs/\"");
  line("  NOW=$(LC_ALL=C date '+%-I:%M:%S %p')");
  line("  FILE=\"${LOGS}$(LC_ALL=C date +%b-%d-%y).txt\"");
  line("  (");
  line("    umask 077");
  line("    mkdir -p \"$LOGS\" || exit 0");
  line("    if [ ! -e \"$FILE\" ]; then");
  line(
      "      printf -- '-- Brivak3 log file -- created %s %s\\r\\n\\r\\n\\r\\n' \"$(LC_ALL=C date "
      "+%-m/%-d/%Y)\" \"$NOW\" >\"$FILE\"");
  line("    fi");
  line("    printf '[%s] %s\\r\\n' \"$NOW\" \"$1\" >>\"$FILE\"");
  line("  )");
  line("}");
  line("");
  line("# The managers' keys this computer got at its deployment. With them, the copy from the master is");
  line("# installed only when the manifest is signed by one of them and lists every file with its SHA-256.");
  line("KEYS=\"${DATA}" + std::string(kManagerKeysFile) + "\"");
  line("WHY=\"\"");
  // A staged folder passes only if a manager key from KEYS verifies manifest.sig over
  // manifest.sha256, and every listed file matches its SHA-256. It must also hold no file besides
  // the listed ones and the two manifest files. On failure, WHY names the step.
  line("verified() {");
  line("  dir=\"$1\"");
  line("  if ! command -v openssl >/dev/null 2>&1 || ! command -v sha256sum >/dev/null 2>&1; then");
  line("    WHY=\"openssl or sha256sum is missing, so the files cannot be checked\"");
  line("    return 1");
  line("  fi");
  line("  if [ ! -f \"$dir/manifest.sha256\" ] || [ ! -f \"$dir/manifest.sig\" ]; then");
  line("    WHY=\"the deployment folder has no signed manifest\"");
  line("    return 1");
  line("  fi");
  line("  keydir=$(mktemp -d) || { WHY=\"no temporary folder\"; return 1; }");
  // awk writes each PEM public key block of KEYS into its own file (key1.pem, key2.pem, ...) so
  // openssl can try them one at a time.
  line("  awk -v dir=\"$keydir\" '/-----BEGIN PUBLIC KEY-----/ { n++; on = 1 }");
  line("    on { print > (dir \"/key\" n \".pem\") }");
  line("    /-----END PUBLIC KEY-----/ { on = 0 }' \"$KEYS\"");
  line("  signer=\"\"");
  line("  for key in \"$keydir\"/key*.pem; do");
  line("    [ -f \"$key\" ] || continue");
  line(
      "    if openssl dgst -sha256 -verify \"$key\" -signature \"$dir/manifest.sig\" "
      "\"$dir/manifest.sha256\" >/dev/null 2>&1; then");
  line("      signer=\"$key\"");
  line("      break");
  line("    fi");
  line("  done");
  line("  rm -rf \"$keydir\"");
  line("  if [ -z \"$signer\" ]; then");
  line("    WHY=\"the manifest is not signed by a manager key of this computer\"");
  line("    return 1");
  line("  fi");
  line("  if ! (cd \"$dir\" && sha256sum --quiet --strict -c manifest.sha256) >/dev/null 2>&1; then");
  line("    WHY=\"a file differs from the signed manifest or is missing\"");
  line("    return 1");
  line("  fi");
  line("  # Nothing beside the listed files: every file copied must be one the manifest names.");
  // Strips the 64-hex-digit hash and its two spaces from each line to leave the names, sorted with
  // LC_ALL=C like find's list so the two compare as plain text.
  line("  listed=$(sed 's/^[0-9a-f]\\{64\\}  //' \"$dir/manifest.sha256\" | LC_ALL=C sort)");
  line(
      "  present=$(cd \"$dir\" && find . ! -type d ! -path ./manifest.sha256 ! -path ./manifest.sig | sed "
      "'s|^\\./||' | LC_ALL=C sort)");
  line("  if [ \"$listed\" != \"$present\" ]; then");
  line("    WHY=\"the deployment folder holds files the signed manifest does not list\"");
  line("    return 1");
  line("  fi");
  line("  return 0");
  line("}");
  line("");
  line("echo");
  line("echo \"Contacting Master computer...\"");
  // The first rsync has no destination and only lists the module, testing that the master answers
  // within a 10 s connect timeout.
  line("if rsync --contimeout=10 --timeout=30 \"$@\" \"$SOURCE\" >/dev/null 2>&1; then");
  line("  # Everything comes into a private folder first; nothing is installed before it is checked.");
  line("  STAGE=$(mktemp -d \"${TMPDIR:-/tmp}/brivak-update.XXXXXX\") || STAGE=\"\"");
  line("  if [ -z \"$STAGE\" ] || ! rsync -rt --timeout=60 \"$@\" \"$SOURCE\" \"$STAGE/\"; then");
  line("    echo \"The files could not be copied from the master; nothing was installed.\"");
  line("    daylog \"Update not installed: the files could not be copied from $MASTER\"");
  // Verification runs only when this computer holds KEYS; without them the files are installed
  // unchecked, as the message below says.
  line("  elif [ -f \"$KEYS\" ] && ! verified \"$STAGE\"; then");
  line("    echo \"Update refused: $WHY. Nothing was installed.\"");
  line("    daylog \"Update refused: $WHY; nothing was installed\"");
  line("  else");
  line("    if [ -f \"$KEYS\" ]; then");
  line("      echo \"The files are signed by a manager key of this computer.\"");
  line("    else");
  line("      echo \"This computer holds no manager key: the files are installed unchecked.\"");
  line("    fi");
  line("    echo");
  line("    echo \"Copying Program Files...\"");
  line("    failed=0");
  // A writable APPPATH gets the whole stage, settings.ini included; otherwise only settings.ini
  // goes into the data folder.
  line("    if [ -w \"$APPPATH\" ]; then");
  line("      rsync -rt --checksum \"$STAGE/\" \"$APPPATH\" || failed=1");
  line("    else");
  line(
      "      echo \"The program files come with the package; refreshing the layouts, the user list and the "
      "settings only.\"");
  line(
      "      mkdir -p \"$DATA\" && rsync -t --checksum \"$STAGE/settings.ini\" \"${DATA}settings.ini\" || "
      "failed=1");
  line("    fi");
  line("    mkdir -p \"${DATA}layouts\" || failed=1");
  line("    rsync -rt --checksum \"$STAGE/layouts/\" \"${DATA}layouts/\" || failed=1");
  line(
      "    if [ -f \"$STAGE/userlist.dat\" ]; then rsync -t --checksum \"$STAGE/userlist.dat\" \"$DATA\" || "
      "failed=1; "
      "fi");
  // The keys go to a .new file under umask 077 and are then renamed over KEYS, so the file is
  // replaced whole and created owner-only.
  line("    if [ -f \"$STAGE/" + std::string(kManagerKeysFile) + "\" ]; then");
  line("      (umask 077 && cp \"$STAGE/" + std::string(kManagerKeysFile) +
       "\" \"${KEYS}.new\" && mv \"${KEYS}.new\" \"$KEYS\") || failed=1");
  line("    fi");
  line("    if [ \"$failed\" -ne 0 ]; then echo \"Some files could not be copied.\"; fi");
  line("  fi");
  // The stage is removed whatever the install's outcome.
  line("  [ -n \"$STAGE\" ] && rm -rf \"$STAGE\"");
  line("else");
  line("  echo \"The master computer does not answer; nothing was copied.\"");
  line("fi");
  line("echo \"Process Complete. Running Brivak.\"");
  line("echo \"This window may be closed.\"");
  line("");
  // brivak3 is started in the background, cut off from the window's streams, even when nothing was
  // copied.
  line("\"${APPPATH}brivak3\" </dev/null >/dev/null 2>&1 &");
  line("exit");
  return {s, ""};
}

}  // namespace brivak::core
