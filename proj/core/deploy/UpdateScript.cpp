#include "proj/core/deploy/UpdateScript.h"

#include <cctype>
#include <vector>

namespace brivak::core {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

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
  if (text.empty() || text.size() > 253) return false;
  const std::vector<std::string_view> labels = Labels(text);
  bool allNumeric = true;
  for (std::string_view label : labels) {
    if (!AllDigits(label)) allNumeric = false;
  }
  // A name made of numbers only is an address, and then it must be a whole, valid one.
  if (allNumeric) return IsDottedIPv4(labels);
  for (std::string_view label : labels) {
    if (!IsHostLabel(label)) return false;
  }
  return true;
}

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

UpdateScriptResult UpdateScriptText(std::string_view masterIP, std::string_view appPath, int port) {
  if (!IsValidMasterAddress(masterIP)) {
    return {"", "MasterIP \"" + std::string(masterIP) +
                    "\" is neither an IPv4 address nor a host name; no update script was written"};
  }
  if (port < 0 || port > 65535) {
    return {"", "the master's port " + std::to_string(port) +
                    " is not a port number; no update script was written"};
  }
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
  const std::string portPart = port == 0 || port == kDefaultDeployPort ? "" : ":" + std::to_string(port);
  line("DATA=\"${XDG_DATA_HOME:-$HOME/.local/share}/Brivak 3.0/\"");
  line("# The module admits only its rsync user, with the secret kept in a file of this user's own.");
  line("SECRET=\"${XDG_CONFIG_HOME:-$HOME/.config}/brivak/" + std::string(kDeploySecretFile) + "\"");
  line("SOURCE=\"rsync://" + std::string(kDeployUser) + "@$MASTER" + portPart + "/" + kDeployModule + "/\"");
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
  line("i=0");
  line("while [ \"$i\" -lt 150 ] && running; do");
  line("  sleep 0.2");
  line("  i=$((i + 1))");
  line("done");
  line("");
  line("echo");
  line("echo \"Contacting Master computer...\"");
  line("if rsync --contimeout=10 --timeout=30 \"$@\" \"$SOURCE\" >/dev/null 2>&1; then");
  line("  echo");
  line("  echo \"Copying Program Files...\"");
  line("  failed=0");
  line("  if [ -w \"$APPPATH\" ]; then");
  line("    rsync -rt --timeout=60 \"$@\" \"$SOURCE\" \"$APPPATH\" || failed=1");
  line("  else");
  line(
      "    echo \"The program files come with the package; refreshing the layouts, the user list and the "
      "settings only.\"");
  line(
      "    mkdir -p \"$DATA\" && rsync -t --timeout=60 \"$@\" \"${SOURCE}settings.ini\" "
      "\"${DATA}settings.ini\" || "
      "failed=1");
  line("  fi");
  line("  mkdir -p \"${DATA}layouts\" || failed=1");
  line("  rsync -rt --timeout=60 \"$@\" \"${SOURCE}layouts/\" \"${DATA}layouts/\" || failed=1");
  line(
      "  rsync -t --timeout=60 --ignore-missing-args \"$@\" \"${SOURCE}userlist.dat\" \"$DATA\" || failed=1");
  line("  if [ \"$failed\" -ne 0 ]; then echo \"Some files could not be copied.\"; fi");
  line("else");
  line("  echo \"The master computer does not answer; nothing was copied.\"");
  line("fi");
  line("echo \"Process Complete. Running Brivak.\"");
  line("echo \"This window may be closed.\"");
  line("");
  line("\"${APPPATH}brivak3\" </dev/null >/dev/null 2>&1 &");
  line("exit");
  return {s, ""};
}

}  // namespace brivak::core
