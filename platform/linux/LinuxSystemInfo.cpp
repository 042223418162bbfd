/*
 * Answers the SystemInfo questions on Linux through libc calls (gethostname, getifaddrs, the
 * reentrant passwd and group lookups, getgroups) and through text files, which the SystemFacts and
 * NetworkFacts functions parse. All files except /proc/net/route are read through Read, which puts
 * root_ in front of the path. Between calls only two things are kept: the admin answer behind
 * adminOnce_, and the previous /proc/stat reading inside cpuLoad_. Each getifaddrs walk owns its
 * list through an InterfaceList, which frees the list when the method returns.
 */
#include "platform/linux/LinuxSystemInfo.h"

#include <arpa/inet.h>
#include <grp.h>
#include <ifaddrs.h>
#include <limits.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/linux/NetworkFacts.h"

namespace brivak::platform {
namespace {

// The process's interface list, freed on scope exit; empty on error.
class InterfaceList {
 public:
  InterfaceList() {
    // On failure list_ is reset, so First gives null and the loops below see an empty list.
    if (::getifaddrs(&list_) != 0) list_ = nullptr;
  }
  ~InterfaceList() {
    if (list_ != nullptr) ::freeifaddrs(list_);
  }
  // Copying is barred so that two objects never free the same list.
  InterfaceList(const InterfaceList&) = delete;
  InterfaceList& operator=(const InterfaceList&) = delete;
  const ifaddrs* First() const { return list_; }

 private:
  ifaddrs* list_ = nullptr;
};

// A file that can't be opened or read yields an empty string.
std::string ReadTextFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// sysconf returns -1 when the system sets no limit, and a 16384-byte start buffer is used then;
// the lookups below grow it on ERANGE.
std::vector<char> LookupBuffer(int sysconfName) {
  const long size = ::sysconf(sysconfName);
  return std::vector<char>(size > 0 ? static_cast<std::size_t>(size) : 16384);
}

std::optional<std::string> PasswdName(uid_t uid) {
  std::vector<char> buffer = LookupBuffer(_SC_GETPW_R_SIZE_MAX);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit, so the buffer doubles and the lookup is retried up to 1
    // MiB. Past that, ERANGE falls through and gives nullopt; starting from 1024 bytes, that is at
    // most ten retries.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // No entry for the uid (rc 0 with found null) also gives nullopt.
    if (rc != 0 || found == nullptr || found->pw_name == nullptr) return std::nullopt;
    return std::string(found->pw_name);
  }
}

std::optional<gid_t> GroupId(const char* name) {
  std::vector<char> buffer = LookupBuffer(_SC_GETGR_R_SIZE_MAX);
  for (;;) {
    group entry{};
    group* found = nullptr;
    const int rc = ::getgrnam_r(name, &entry, buffer.data(), buffer.size(), &found);
    // The same doubling retry as in PasswdName, but capped at 4 MiB.
    if (rc == ERANGE && buffer.size() < (1u << 22)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr) return std::nullopt;
    return found->gr_gid;
  }
}

// Membership of the administrators' groups, as the process's own group list has it.
bool InAdminGroup() {
  std::vector<gid_t> groups;
  // A first call with size 0 only counts the supplementary groups. The vector is then cut to what
  // the second call returned, or emptied if that call fails.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    groups.resize(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    groups.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  // The supplementary list need not hold the effective or the real group, so both are added; a
  // primary group of wheel therefore counts too.
  groups.push_back(::getegid());
  groups.push_back(::getgid());
  // A group name that does not exist on this system is skipped, and the first name whose group the
  // process holds decides.
  for (const char* name : {"sudo", "wheel", "admin"}) {
    const std::optional<gid_t> gid = GroupId(name);
    if (gid && std::find(groups.begin(), groups.end(), *gid) != groups.end()) return true;
  }
  return false;
}

}  // namespace

LinuxSystemInfo::LinuxSystemInfo(EnvLookup env, std::string root) : env_(std::move(env)), root_(std::move(root)) {}

// An empty root_ reads the system's own file; with root_ "/tmp/t", the path /proc/meminfo becomes
// /tmp/t/proc/meminfo.
std::string LinuxSystemInfo::Read(const std::string& path) const {
  return ReadTextFile((root_ + path).c_str());
}

std::string LinuxSystemInfo::HostName() const {
  char name[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the zeroed buffer keeps a terminating zero even if gethostname
  // truncates the name without one.
  if (::gethostname(name, sizeof(name) - 1) != 0) return {};
  return std::string(name);
}

std::string LinuxSystemInfo::LocalIPv4() const {
  std::vector<Ipv4Candidate> candidates;
  const InterfaceList list;
  for (const ifaddrs* item = list.First(); item != nullptr; item = item->ifa_next) {
    if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET || item->ifa_name == nullptr)
      continue;
    sockaddr_in address{};
    std::memcpy(&address, item->ifa_addr, sizeof(address));
    candidates.push_back({item->ifa_name, ntohl(address.sin_addr.s_addr), (item->ifa_flags & IFF_UP) != 0,
                          (item->ifa_flags & IFF_LOOPBACK) != 0});
  }
  // Interfaces holding a default route are passed as preferred. When no candidate is picked, the
  // loopback address is returned.
  const std::vector<std::string> preferred = DefaultRouteInterfaces(ReadTextFile("/proc/net/route"));
  return PickLocalIPv4(candidates, preferred).value_or("127.0.0.1");
}

std::string LinuxSystemInfo::FirstAdapterMac() const {
  struct Adapter {
    int index;
    std::string mac;
  };
  std::vector<Adapter> adapters;
  const InterfaceList list;
  for (const ifaddrs* item = list.First(); item != nullptr; item = item->ifa_next) {
    // Link-layer entries carry the hardware address. sll_halen is clamped to the 8-byte sll_addr
    // array before formatting.
    if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_PACKET) continue;
    if ((item->ifa_flags & IFF_LOOPBACK) != 0) continue;
    sockaddr_ll link{};
    std::memcpy(&link, item->ifa_addr, sizeof(link));
    std::string mac = FormatMac(link.sll_addr, std::min<std::size_t>(link.sll_halen, sizeof(link.sll_addr)));
    if (!mac.empty()) adapters.push_back({link.sll_ifindex, std::move(mac)});
  }
  // The lowest interface index wins, whatever order getifaddrs lists them in; no adapter gives an
  // empty string.
  if (adapters.empty()) return {};
  return std::min_element(adapters.begin(), adapters.end(),
                          [](const Adapter& a, const Adapter& b) { return a.index < b.index; })
      ->mac;
}

std::string LinuxSystemInfo::UserName() const {
  // $USER is used only when the passwd lookup fails, and an unset USER gives an empty name.
  if (std::optional<std::string> name = PasswdName(::geteuid())) return *name;
  return env_("USER").value_or(std::string());
}

std::string LinuxSystemInfo::WorkGroup() const {
  return "(n/a)";
}

std::string LinuxSystemInfo::DomainName() const {
  return DnsDomain(HostName(), Read("/etc/hosts"), Read("/etc/resolv.conf"));
}

// Uses the real uid and a fixed 16384-byte buffer with no retry. An entry that does not fit, a
// missing entry and a null GECOS all give an empty comment.
std::string LinuxSystemInfo::UserComment() const {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_gecos == nullptr) {
    return {};
  }
  return GecosComment(found->pw_gecos);
}

bool LinuxSystemInfo::IsAdmin() const {
  // call_once runs the check once, even under concurrent first calls, and makes the write of
  // admin_ visible to the read below in any thread. Later changes to the process's groups are not
  // seen.
  std::call_once(adminOnce_, [this] { admin_ = ::geteuid() == 0 || InAdminGroup(); });
  return admin_;
}

bool LinuxSystemInfo::IsUserAdmin() const {
  // Unlike IsAdmin, this uses the real uid and is evaluated again on each call.
  return ::getuid() == 0 || InAdminGroup();
}

bool LinuxSystemInfo::IsAdminOld() const {
  return IsUserAdmin();
}

MemoryFigures LinuxSystemInfo::Memory() const {
  return ParseMemInfo(Read("/proc/meminfo"));
}

BatteryFigures LinuxSystemInfo::Battery() const {
  namespace fs = std::filesystem;
  std::vector<fs::path> entries;
  std::error_code error;
  // The error_code overload keeps a missing directory from throwing: the loop just ends, and
  // BatteryFromSupplies gets no supplies.
  for (fs::directory_iterator it(root_ + "/sys/class/power_supply", error), end; !error && it != end;
       it.increment(error)) {
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());  // the directory's own order is not stable
  // The sorted order matters because BatteryFromSupplies takes the first present battery it meets.
  std::vector<PowerSupply> supplies;
  for (const fs::path& entry : entries) {
    PowerSupply supply;
    for (const char* name : {"type", "present", "capacity", "status", "online", "energy_now", "power_now",
                             "charge_now", "current_now"}) {
      // An absent file gives empty text and is left out of the map. Trailing newlines and spaces
      // are cut.
      std::string text = ReadTextFile((entry / name).c_str());
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      if (!text.empty()) supply[name] = std::move(text);
    }
    supplies.push_back(std::move(supply));
  }
  return BatteryFromSupplies(supplies);
}

std::string LinuxSystemInfo::ProcessorName() const {
  return CpuModelName(Read("/proc/cpuinfo"));
}

int LinuxSystemInfo::ProcessorMHz() const {
  for (const char* file : {"base_frequency", "cpuinfo_max_freq"}) {
    const std::string text = Read(std::string("/sys/devices/system/cpu/cpu0/cpufreq/") + file);
    // atol gives 0 for empty text, which moves on to the next source. kHz is rounded to MHz, so
    // 2400000 gives 2400 and 1799600 gives 1800.
    const long kHz = std::atol(text.c_str());
    if (kHz > 0) return static_cast<int>((kHz + 500) / 1000);
  }
  return CpuInfoMHz(Read("/proc/cpuinfo"));
}

std::string LinuxSystemInfo::OsName() const {
  std::string text = Read("/etc/os-release");
  if (text.empty()) text = Read("/usr/lib/os-release");
  return OsReleaseName(text);
}

std::string LinuxSystemInfo::OsVersion() const {
  // The text keeps its trailing newline until it is cut below; a missing file gives an empty
  // version.
  std::string text = Read("/proc/sys/kernel/osrelease");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::optional<double> LinuxSystemInfo::SampleCpuLoad() const {
  // An unparsable /proc/stat passes nullopt, which Take returns without touching its state.
  return cpuLoad_.Take(ParseProcStat(Read("/proc/stat")));
}

}  // namespace brivak::platform
