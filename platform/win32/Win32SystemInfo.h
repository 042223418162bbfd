// Facts about this computer and its user on Windows: adapters from GetAdaptersAddresses, names from
// the system, the administrator checks on the process token, memory, battery and processor from
// the system's own queries.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/SystemInfo.h"

namespace brivak::platform {

// Thread-safe: the cached administrator answer and the processor-load sample are guarded.
class Win32SystemInfo : public SystemInfo {
 public:
  std::string HostName() const override;         // the DNS host name (GetComputerNameEx)
  std::string LocalIPv4() const override;        // first up, non-loopback adapter with a routable IPv4
  std::string FirstAdapterMac() const override;  // first non-loopback adapter with a hardware address
  std::string UserName() const override;         // GetUserName
  // The "Workgroup" value of HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\VxD\VNETSUP, or
  // "(n/a)" where that key does not exist (every current Windows).
  std::string WorkGroup() const override;
  // The domain or work group the computer is joined to (NetGetJoinInformation); empty when unknown.
  std::string JoinedDomain() const;
  // Membership of the built-in Administrators group (S-1-5-32-544) in effect, computed once.
  bool IsAdmin() const override;
  bool IsUserAdmin() const override;  // CheckTokenMembership, asked each time
  bool IsAdminOld() const override;   // the group among the process token's groups

  MemoryFigures Memory() const override;
  BatteryFigures Battery() const override;
  std::string ProcessorName() const override;
  int ProcessorMHz() const override;
  std::string OsName() const override;
  std::string OsVersion() const override;
  std::optional<double> SampleCpuLoad() const override;

 private:
  mutable std::mutex mutex_;
  mutable std::optional<bool> admin_;
  mutable std::optional<std::uint64_t> lastIdle_;
  mutable std::uint64_t lastTotal_ = 0;
};

}  // namespace brivak::platform
