/*
 * Lists processes by scanning the proc root. Each all-digit entry gives a pid, and its name comes
 * from the exe link's file name, or from comm when the link cannot be read. Entries that vanish
 * mid-scan or give an empty name are skipped.
 */
#include "platform/linux/LinuxProcessList.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace brivak::platform {

std::vector<ProcessEntry> LinuxProcessList::Snapshot() const {
  std::vector<ProcessEntry> processes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(procRoot_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    // At most nine digits keeps stoi within int range.
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    ProcessEntry entry;
    entry.pid = std::stoi(pid);
    std::error_code linkError;
    const auto exe = std::filesystem::read_symlink(it->path() / "exe", linkError);
    if (!linkError) {
      entry.name = exe.filename().string();
      // A replaced executable reads "name (deleted)".
      constexpr std::string_view kDeleted = " (deleted)";
      if (entry.name.size() > kDeleted.size() && entry.name.ends_with(kDeleted)) {
        entry.name.resize(entry.name.size() - kDeleted.size());
      }
    } else {
      std::ifstream comm(it->path() / "comm");
      if (!std::getline(comm, entry.name)) continue;  // gone meanwhile
    }
    if (!entry.name.empty()) processes.push_back(std::move(entry));
  }
  return processes;
}

}  // namespace brivak::platform
