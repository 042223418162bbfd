/*
 * Builds the status text that /query answers with, plus the status word and the file-name part it
 * uses. ReturnQuery appends its elements through AddElement in a fixed order, and AddElement puts
 * a CR in front of every element except the first. The values are inserted unescaped.
 */
#include "proj/core/remote/RemoteStatus.h"

namespace brivak::core {

namespace {

void AddElement(std::string& out, std::string_view tag, std::string_view value) {
  // The first element has no CR in front. Since every element adds its tags, `out` is never empty
  // afterwards, so the separator appears only between elements.
  if (!out.empty()) out.push_back('\r');
  out.append("<").append(tag).append(">").append(value).append("</").append(tag).append(">");
}

}  // namespace

std::string GetBrivakStatus(bool currentlyLocked, bool shuttingDown) {
  // The shutting-down flag comes first, so "Unlocking" is reported even while the lock is still
  // on.
  if (shuttingDown) return "Unlocking";
  return currentlyLocked ? "Locked" : "Unlocked";
}

std::string FileNamePart(std::string_view path) {
  // The last of either separator counts. "a\\b/c.slf" gives "c.slf", and a path with no separator
  // comes back whole.
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ReturnQuery(const StatusRecord& r) {
  // The lock time is the uptime minus the tick of the last lock, clamped at 0 so the unsigned
  // subtraction cannot wrap. For example, uptime 90000 with lockedWhen 30000 gives "60".
  const std::uint64_t lockMs = r.uptimeMs >= r.lockedWhen ? r.uptimeMs - r.lockedWhen : 0;
  std::string out;
  AddElement(out, "computername", r.computername);
  AddElement(out, "internalip", r.internalip);
  AddElement(out, "mac", r.mac);
  AddElement(out, "group", r.group);
  AddElement(out, "status", r.status);
  AddElement(out, "idletime", std::to_string(r.idleMs / 1000));
  AddElement(out, "uptime", std::to_string(r.uptimeMs / 1000));
  AddElement(out, "currentuser", r.currentuser);
  AddElement(out, "brivakversion", r.brivakversion);
  // "comments" and "ram" always carry the fixed texts "comment" and "0".
  AddElement(out, "comments", "comment");
  AddElement(out, "masterip", r.masterip);
  AddElement(out, "layout", FileNamePart(r.layoutFile));
  // A remote session is reported as "-1", a local one as "0".
  AddElement(out, "rdp", r.remoteSession ? "-1" : "0");
  AddElement(out, "cpu", std::to_string(r.cpuPercent));
  AddElement(out, "ram", "0");
  AddElement(out, "locktime", std::to_string(lockMs / 1000));
  // The element is added only when a fingerprint is present. Without TLS the record keeps its
  // sixteen elements.
  if (!r.tlsFingerprint.empty()) AddElement(out, "tlsfingerprint", r.tlsFingerprint);
  return out;
}

}  // namespace brivak::core
