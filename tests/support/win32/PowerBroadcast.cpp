// Sends every program of the desktop a power notification as the system does: "powerbroadcast 4"
// broadcasts WM_POWERBROADCAST with that event code (PBT_APMSUSPEND here). For the Wine tests of
// brivak3.exe (Wine sends none of its own).
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char* end = nullptr;
  const unsigned long code = std::strtoul(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0') return 2;
  DWORD recipients = BSM_APPLICATIONS;
  const long sent =
      ::BroadcastSystemMessageW(BSF_FORCEIFHUNG | BSF_QUERY, &recipients, WM_POWERBROADCAST, code, 0);
  return sent > 0 ? 0 : 1;
}
