// The program-wide values of a brivak3 run: folders, names and addresses found at start-up.
#pragma once

#include <string>

namespace brivak::app {

// Program-wide values set during start-up and read by the rest of the program. Set on the main
// thread before the servers start; read-only afterwards.
struct ProgramValues {
  std::string appPath;  // program folder, ending in "/"
  std::string appData;  // "<data root>/Brivak 3.0/"
  std::string SysDir;
  std::string updateScriptFile;
  std::string theLocalIP;
  std::string theLocalHost;
  std::string theLocalMAC;
  std::string WinUsername;
  std::string WorkGroup;
  std::string fullVersionString;
  bool INI_MODE = false;
  bool firstRun = false;
};

}  // namespace brivak::app
