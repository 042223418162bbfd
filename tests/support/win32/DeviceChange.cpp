// Announces a volume to every program of the desktop as the system does when a drive letter comes or
// goes: "devicechange arrival E" or "devicechange removal E" broadcasts WM_DEVICECHANGE with
// DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and a DEV_BROADCAST_VOLUME naming that drive. For the
// Wine tests of brivak3.exe (Wine announces only the drives its mount manager adds).
#include <windows.h>
#include <dbt.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3 || std::strlen(argv[2]) != 1 || argv[2][0] < 'A' || argv[2][0] > 'Z') return 2;
  WPARAM event = 0;
  if (std::strcmp(argv[1], "arrival") == 0) {
    event = DBT_DEVICEARRIVAL;
  } else if (std::strcmp(argv[1], "removal") == 0) {
    event = DBT_DEVICEREMOVECOMPLETE;
  } else {
    return 2;
  }
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  volume.dbcv_unitmask = 1u << (argv[2][0] - 'A');
  // Sent (BSF_QUERY) as the mount manager does: a posted message could not carry the volume.
  DWORD recipients = BSM_APPLICATIONS;
  const long sent = ::BroadcastSystemMessageW(BSF_FORCEIFHUNG | BSF_QUERY, &recipients, WM_DEVICECHANGE,
                                              event, reinterpret_cast<LPARAM>(&volume));
  return sent > 0 ? 0 : 1;
}
