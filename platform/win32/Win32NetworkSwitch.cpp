/*
 * Releases or renews the DHCP lease of every adapter on a worker thread. Enable copies the
 * function table and hands SwitchAdapters to a BoundedCall. The call lists the adapters with
 * GetInterfaceInfo, then calls release or renew on each, collecting failures by adapter name. The
 * outcome or a timeout refusal comes back through `done`.
 */
#include "platform/win32/Win32NetworkSwitch.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

using Outcome = std::pair<bool, std::string>;

Outcome SwitchAdapters(const IpHelperCalls& calls, bool on) {
  // Asked with a buffer from the start (Wine answers a size query without one with success and no
  // size), grown while the adapters do not fit.
  ULONG size = sizeof(IP_INTERFACE_INFO) + 15 * sizeof(IP_ADAPTER_INDEX_MAP);
  std::vector<unsigned char> buffer;
  DWORD status = ERROR_INSUFFICIENT_BUFFER;
  // After an ERROR_INSUFFICIENT_BUFFER, `size` holds the needed size and the next try allocates
  // it; four tries at most.
  for (int tries = 0; status == ERROR_INSUFFICIENT_BUFFER && tries < 4; ++tries) {
    buffer.assign(std::max<std::size_t>(size, sizeof(IP_INTERFACE_INFO)), 0);
    size = static_cast<ULONG>(buffer.size());
    status = calls.getInterfaceInfo(reinterpret_cast<PIP_INTERFACE_INFO>(buffer.data()), &size);
  }
  // No adapters counts as success with nothing to do.
  if (status == ERROR_NO_DATA) return {true, {}};
  if (status != NO_ERROR) return {false, "the adapters cannot be listed: " + win32::ErrorText(status)};
  auto* info = reinterpret_cast<PIP_INTERFACE_INFO>(buffer.data());
  // NumAdapters is clamped to the maps the buffer actually holds.
  const std::size_t room =
      (buffer.size() - offsetof(IP_INTERFACE_INFO, Adapter)) / sizeof(IP_ADAPTER_INDEX_MAP);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(info->NumAdapters), room);
  std::string errors;
  for (std::size_t i = 0; i < count; ++i) {
    IP_ADAPTER_INDEX_MAP& adapter = info->Adapter[i];
    // A failure does not stop the loop; every adapter is tried.
    const DWORD result = on ? calls.renew(&adapter) : calls.release(&adapter);
    if (result == NO_ERROR) continue;
    if (!errors.empty()) errors += "; ";
    errors += win32::Narrow(std::wstring_view(adapter.Name, ::wcsnlen(adapter.Name, MAX_ADAPTER_NAME))) +
              ": " + win32::ErrorText(result);
  }
  return {errors.empty(), errors};
}

}  // namespace

IpHelperCalls IpHelperCalls::System() {
  IpHelperCalls calls;
  calls.getInterfaceInfo = &::GetInterfaceInfo;
  calls.release = &::IpReleaseAddress;
  calls.renew = &::IpRenewAddress;
  return calls;
}

Win32NetworkSwitch::Win32NetworkSwitch(win32::BoundedCall::Post post, IpHelperCalls calls)
    : calls_(calls), worker_(std::move(post)) {}

void Win32NetworkSwitch::Enable(bool on, Done done) {
  // Copied so the worker thread uses its own table, not this object's member.
  const IpHelperCalls calls = calls_;
  auto answer = [done](Outcome outcome) { done(outcome.first, std::move(outcome.second)); };
  const Outcome late{false, std::string("the IP Helper did not answer within ") +
                                std::to_string(kBound.count() / 1000) + " s"};
  // Run returns false while an earlier call is still running, and `done` is then answered at once.
  if (!worker_.Run<Outcome>([calls, on] { return SwitchAdapters(calls, on); }, kBound, late, answer)) {
    done(false, "an earlier network request is still running");
  }
}

}  // namespace brivak::platform
