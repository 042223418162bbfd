/*
 * Collects facts about this computer and its user from Win32 queries, answering each from scratch
 * on every call except two. Adapters() fills one byte buffer with the adapter list, which
 * LocalIPv4 and FirstAdapterMac then walk as linked IP_ADAPTER_ADDRESSES records. The processor
 * and Windows facts are read through the registry helpers. The two administrator checks share
 * AdministratorsSid. The mutex guards the cached administrator answer and the previous
 * processor-time sample. SampleCpuLoad measures from one call to the next, so its first call
 * yields no figure.
 */
#include "platform/win32/Win32SystemInfo.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// winsock2.h before windows.h (through the headers below).
#include <iphlpapi.h>
#include <lm.h>
#include <windows.h>

#include <vector>

#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

using win32::Narrow;
using win32::Widen;

// The adapter list (unicast addresses included); empty when the system gives none.
std::vector<unsigned char> Adapters() {
  // On ERROR_BUFFER_OVERFLOW, GetAdaptersAddresses writes the size it needs into `size`, so the
  // next attempt resizes to it. Adapters can appear between calls, which is why there are up to
  // four attempts. Any other result ends with an empty buffer.
  ULONG size = 15 * 1024;
  std::vector<unsigned char> buffer;
  for (int attempt = 0; attempt < 4; ++attempt) {
    buffer.resize(size);
    const ULONG rc = ::GetAdaptersAddresses(
        AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
        reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (rc == ERROR_SUCCESS) return buffer;
    if (rc != ERROR_BUFFER_OVERFLOW) break;
  }
  return {};
}

// Reads a REG_SZ value into a 512-character buffer, with `size` leaving one character for the
// terminator. A value that is absent, of another type or too long fails the call and gives
// nullopt.
std::optional<std::string> RegistryText(HKEY root, const wchar_t* path, const wchar_t* name) {
  wchar_t data[512] = {};
  DWORD size = sizeof data - sizeof(wchar_t);
  if (::RegGetValueW(root, path, name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return Narrow(data);
}

// Reads a REG_DWORD value; nullopt when it is absent or of another type.
std::optional<DWORD> RegistryNumber(HKEY root, const wchar_t* path, const wchar_t* name) {
  DWORD data = 0;
  DWORD size = sizeof data;
  if (::RegGetValueW(root, path, name, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return data;
}

// The Administrators group's SID, freed with FreeSid.
PSID AdministratorsSid() {
  // The authority 5 (NT) with two subauthorities, 32 for the built-in domain and 544 for its
  // Administrators alias, gives S-1-5-32-544.
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &sid)) {
    return nullptr;
  }
  return sid;
}

// Joins the two halves into one 100-nanosecond count: a high part of 1 and a low part of 2 give
// 4294967298.
std::uint64_t Ticks(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

constexpr const wchar_t* kProcessorKey = L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const wchar_t* kVersionKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

}  // namespace

std::string Win32SystemInfo::HostName() const {
  wchar_t name[256] = {};
  DWORD size = 256;
  // On success, `size` holds the length without the terminator, so the view below covers exactly
  // the name.
  if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
  return Narrow(std::wstring_view(name, size));
}

std::string Win32SystemInfo::LocalIPv4() const {
  std::vector<unsigned char> buffer = Adapters();
  if (buffer.empty()) return "127.0.0.1";
  // Skips adapters that are not up, and loopback adapters. It returns the first IPv4 address
  // outside 127/8 and 169.254/16, in dotted form.
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr; a = a->Next) {
    if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    for (auto* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
      if (u->Address.lpSockaddr == nullptr || u->Address.lpSockaddr->sa_family != AF_INET) continue;
      const auto* in = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
      const std::uint32_t host = ntohl(in->sin_addr.s_addr);
      if ((host >> 24) == 127 || (host >> 16) == 0xA9FE) continue;  // loopback, link-local
      char text[INET_ADDRSTRLEN] = {};
      if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) return text;
    }
  }
  return "127.0.0.1";
}

std::string Win32SystemInfo::FirstAdapterMac() const {
  std::vector<unsigned char> buffer = Adapters();
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The operating status is not checked here: the first non-loopback adapter with a hardware
  // address wins, even if it is down.
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.empty() ? nullptr : buffer.data());
       a != nullptr; a = a->Next) {
    if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK || a->PhysicalAddressLength == 0) continue;
    std::string mac;
    for (ULONG i = 0; i < a->PhysicalAddressLength; ++i) {
      // Each byte becomes two uppercase hex digits with no separator, so 0x3A gives "3A".
      mac += kHex[a->PhysicalAddress[i] >> 4];
      mac += kHex[a->PhysicalAddress[i] & 0x0F];
    }
    return mac;
  }
  return {};
}

std::string Win32SystemInfo::UserName() const {
  wchar_t name[257] = {};
  DWORD size = 257;
  // The size == 0 check keeps size - 1 from wrapping around.
  if (!::GetUserNameW(name, &size) || size == 0) return {};
  return Narrow(std::wstring_view(name, size - 1));  // size counts the terminator
}

std::string Win32SystemInfo::WorkGroup() const {
  return RegistryText(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Services\\VxD\\VNETSUP", L"Workgroup")
      .value_or("(n/a)");
}

std::string Win32SystemInfo::JoinedDomain() const {
  wchar_t* name = nullptr;
  NETSETUP_JOIN_STATUS status = NetSetupUnknownStatus;
  std::string result;
  // The name buffer is freed whenever the call produced one, including when the call failed.
  if (::NetGetJoinInformation(nullptr, &name, &status) == NERR_Success && name != nullptr)
    result = Narrow(name);
  if (name != nullptr) ::NetApiBufferFree(name);
  return result;
}

bool Win32SystemInfo::IsAdmin() const {
  std::lock_guard<std::mutex> guard(mutex_);
  // Only the first answer is kept, so a later change of group membership is not seen by this
  // method.
  if (!admin_) admin_ = IsUserAdmin();
  return *admin_;
}

bool Win32SystemInfo::IsUserAdmin() const {
  PSID sid = AdministratorsSid();
  if (sid == nullptr) return false;
  BOOL member = FALSE;
  // With a null token, CheckTokenMembership checks the calling thread's impersonation token, or
  // the process token when the thread has none.
  const bool ok = ::CheckTokenMembership(nullptr, sid, &member) != 0;
  ::FreeSid(sid);
  return ok && member != FALSE;
}

bool Win32SystemInfo::IsAdminOld() const {
  HANDLE token = nullptr;
  // The thread's token comes first so that impersonation counts; the process token is the
  // fallback.
  if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
      !::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return false;
  }
  DWORD size = 0;
  ::GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  bool found = false;
  PSID sid = AdministratorsSid();
  if (size != 0 && sid != nullptr && ::GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) {
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    // Group attributes are not looked at: any entry whose SID equals the Administrators SID
    // counts.
    for (DWORD i = 0; i < groups->GroupCount && !found; ++i)
      found = ::EqualSid(sid, groups->Groups[i].Sid) != 0;
  }
  if (sid != nullptr) ::FreeSid(sid);
  ::CloseHandle(token);
  return found;
}

MemoryFigures Win32SystemInfo::Memory() const {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  MemoryFigures m;
  if (!::GlobalMemoryStatusEx(&status)) return m;
  m.totalPhysical = status.ullTotalPhys;
  m.freePhysical = status.ullAvailPhys;
  m.totalVirtual = status.ullTotalPageFile;  // physical memory and page file together
  m.freeVirtual = status.ullAvailPageFile;
  m.totalPageFile = status.ullTotalPageFile;
  m.freePageFile = status.ullAvailPageFile;
  // Swap is derived as the page-file figure minus physical memory. For example, 24 GB and 16 GB
  // give 8 GB; the result is clamped to 0 when the page-file figure is not larger.
  m.totalSwap =
      status.ullTotalPageFile > status.ullTotalPhys ? status.ullTotalPageFile - status.ullTotalPhys : 0;
  m.freeSwap =
      status.ullAvailPageFile > status.ullAvailPhys ? status.ullAvailPageFile - status.ullAvailPhys : 0;
  m.memoryLoad = static_cast<int>(status.dwMemoryLoad);
  return m;
}

BatteryFigures Win32SystemInfo::Battery() const {
  SYSTEM_POWER_STATUS status{};
  BatteryFigures b;
  if (!::GetSystemPowerStatus(&status)) return b;
  // The system reports unknown values as 255 for the percent and status and as -1 for the
  // lifetime, so those fields keep their defaults.
  if (status.BatteryLifePercent <= 100) b.percent = status.BatteryLifePercent;
  if (status.BatteryLifeTime != static_cast<DWORD>(-1)) b.secondsLeft = status.BatteryLifeTime;
  if (status.ACLineStatus <= 1) b.onMains = status.ACLineStatus == 1;
  return b;
}

std::string Win32SystemInfo::ProcessorName() const {
  return RegistryText(HKEY_LOCAL_MACHINE, kProcessorKey, L"ProcessorNameString").value_or("");
}

int Win32SystemInfo::ProcessorMHz() const {
  return static_cast<int>(RegistryNumber(HKEY_LOCAL_MACHINE, kProcessorKey, L"~MHz").value_or(0));
}

std::string Win32SystemInfo::OsName() const {
  return RegistryText(HKEY_LOCAL_MACHINE, kVersionKey, L"ProductName").value_or("Windows");
}

std::string Win32SystemInfo::OsVersion() const {
  return RegistryText(HKEY_LOCAL_MACHINE, kVersionKey, L"CurrentBuild").value_or("");
}

std::optional<double> Win32SystemInfo::SampleCpuLoad() const {
  FILETIME idle{}, kernel{}, user{};
  if (!::GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
  const std::uint64_t idleTicks = Ticks(idle);
  // Kernel time includes idle time, so total minus idle is the busy time.
  const std::uint64_t total = Ticks(kernel) + Ticks(user);  // kernel time includes idle time
  std::lock_guard<std::mutex> guard(mutex_);
  std::optional<double> load;
  // The total must have grown since the last sample, which also rules out a division by zero. For
  // example, if total grew by 1000 ticks and idle by 250, busy is 750 and the load is 75.
  if (lastIdle_ && total > lastTotal_) {
    const double busy = static_cast<double>((total - lastTotal_) - (idleTicks - *lastIdle_));
    load = 100.0 * busy / static_cast<double>(total - lastTotal_);
  }
  lastIdle_ = idleTicks;
  lastTotal_ = total;
  return load;
}

}  // namespace brivak::platform
