// The network suspension on Windows: every adapter's DHCP lease released through the IP Helper API
// (IpReleaseAddress over GetInterfaceInfo's adapters), renewed again (IpRenewAddress) when the
// network comes back. The record that the network is suspended (and its restoring after a crash) is
// the caller's (the data folder's network.state).
//
// Threading: Enable and the destructor on the UI thread; the calls run on a thread of their own and
// `done` runs on the UI thread, through `post`. A request not answered within kBound is answered as
// refused (the IP Helper may still finish it).
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <chrono>

#include "platform/NetworkSwitch.h"
#include "platform/win32/Win32BoundedCall.h"

namespace brivak::platform {

// The IP Helper functions used; System() gives the system's own.
struct IpHelperCalls {
  DWORD(WINAPI* getInterfaceInfo)(PIP_INTERFACE_INFO, PULONG) = nullptr;
  DWORD(WINAPI* release)(PIP_ADAPTER_INDEX_MAP) = nullptr;
  DWORD(WINAPI* renew)(PIP_ADAPTER_INDEX_MAP) = nullptr;
  static IpHelperCalls System();
};

class Win32NetworkSwitch final : public NetworkSwitch {
 public:
  static constexpr std::chrono::milliseconds kBound{5000};
  // `calls`: IpHelperCalls::System(); other functions of their form only in tests of this class.
  Win32NetworkSwitch(win32::BoundedCall::Post post, IpHelperCalls calls);
  // Accepted when the call succeeded for every adapter (none: nothing to do); otherwise the error
  // names each adapter that failed and why.
  void Enable(bool on, Done done) override;

 private:
  IpHelperCalls calls_;
  win32::BoundedCall worker_;
};

}  // namespace brivak::platform
