// The manager's key commands that run without a login and end at once: "-exportkeys <file>" writes
// the keys file that deployed lockers trust, "-signdeploy <folder>" signs a deployment folder's
// manifest. Both use (and at the first need make) the key pair in the settings folder.
#pragma once

#include <ostream>

#include "manager/app/service/ManagerCommandLine.h"

namespace brivak::manager::app {

// True when the command line asks for one of them.
bool WantsKeyCommand(const ManagerCommandLine& commandLine);

// Runs them (export first); the exit code: 0 when every one succeeded.
int RunKeyCommands(const ManagerCommandLine& commandLine, std::ostream& out, std::ostream& err);

}  // namespace brivak::manager::app
