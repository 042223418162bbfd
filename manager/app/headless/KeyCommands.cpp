/*
 * Runs the command-line key actions, which finish without a login. RunKeyCommands builds the
 * platform services and loads the manager's key pair from the settings folder under ConfigRoot, or
 * makes it there. It prints the key's fingerprint, then runs the export and the signing when
 * asked, in that order. A failure to get the key stops everything with exit code 1. A failure of
 * either action is written to err and sets the code to 1 without stopping the other action.
 */
#include "manager/app/headless/KeyCommands.h"

#include "manager/app/headless/HeadlessPlatform.h"
#include "manager/core/trust/KeyPins.h"
#include "manager/net/ManagerKey.h"

namespace brivak::manager::app {

bool WantsKeyCommand(const ManagerCommandLine& commandLine) {
  return commandLine.exportKeys.has_value() || commandLine.signDeploy.has_value();
}

int RunKeyCommands(const ManagerCommandLine& commandLine, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<HeadlessPlatform> system = MakeHeadlessPlatform();
  const std::string settingsFolder = system->Paths().ConfigRoot() + "/brivak";
  // The host name goes into the label passed to LoadManagerKey.
  const brivak::net::IdentityResult key = net::LoadManagerKey(
      system->Files(), settingsFolder, "Brivak Manager on " + system->System().HostName());
  if (!key.ok) {
    err << "brivakmanager: no manager key: " << key.error << std::endl;
    return 1;
  }
  if (key.made) out << "Made the manager's key pair in " << settingsFolder << std::endl;
  if (!key.note.empty()) out << "The manager's key pair was made again: " << key.note << std::endl;
  out << "Manager key fingerprint: " << key.identity.fingerprint << std::endl;

  int code = 0;
  if (commandLine.exportKeys) {
    // The export also carries the locker pins read from lockerpins.txt in the settings folder.
    const KeyPins pins(system->Files(), settingsFolder + "/lockerpins.txt");
    const std::string error =
        net::ExportManagerKeys(system->Files(), *commandLine.exportKeys, key.identity, pins.All());
    if (error.empty()) {
      out << "Manager keys written to " << *commandLine.exportKeys << std::endl;
    } else {
      err << "brivakmanager: the manager keys could not be written: " << error << std::endl;
      code = 1;
    }
  }
  if (commandLine.signDeploy) {
    std::string folder = *commandLine.signDeploy;
    // Makes folder paths join with file names, e.g. "deploy" becomes "deploy/". Only '/' is
    // checked.
    if (!folder.ends_with('/')) folder += '/';
    std::size_t listed = 0;
    const std::string error = net::SignDeployment(system->Files(), folder, key.identity, &listed);
    if (error.empty()) {
      out << "Signed the deployment folder " << folder << ": " << listed << " files listed" << std::endl;
    } else {
      err << "brivakmanager: the deployment folder was not signed: " << error << std::endl;
      code = 1;
    }
  }
  return code;
}

}  // namespace brivak::manager::app
