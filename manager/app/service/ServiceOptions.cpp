/*
 * Builds one run's controller options from the command line, the accepted login and this
 * computer's host name and address.
 */
#include "manager/app/service/ServiceOptions.h"

namespace brivak::manager::app {

ManagerServiceOptions MakeServiceOptions(const ManagerCommandLine& commandLine, const ManagerLogin& login,
                                         const platform::SystemInfo& system, const std::string& programDir) {
  ManagerServiceOptions options;
  options.credentials = {login.aUsername(), login.aPassword()};
  // An address given on the command line takes precedence over the one the system reports.
  options.theLocalIP = commandLine.localIP.value_or(system.LocalIPv4());
  options.computerName = system.HostName();
  options.programDir = programDir;
  // The event port keeps its default unless the command line gives one.
  if (commandLine.eventPort) options.eventPort = *commandLine.eventPort;
  options.discoverOnStart = !commandLine.noInitialDiscovery;
  return options;
}

}  // namespace brivak::manager::app
