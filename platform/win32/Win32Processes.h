// Starting other programs on Windows: CreateProcess with one command line, quoted from the argument
// list so that the started program's runtime splits it back into the same arguments.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Processes.h"

namespace brivak::platform {

// The command line for `argv` by the rules of the Microsoft C runtime: an argument without space,
// tab or double quote (and not empty) stays as it is; any other is put in double quotes, a double
// quote inside becomes \" and the backslashes before a double quote (or before the closing quote)
// are doubled. The program name (argv[0]) is quoted when it holds a space or tab; it may not hold a
// double quote (Windows file names cannot).
std::string QuoteCommandLine(const std::vector<std::string>& argv);

// Starts `argv` (quoted by QuoteCommandLine) in a process group of its own and without a console,
// sharing this program's standard output and error and no other handle of ours (an inherited socket
// would hold our ports after we are gone). The started process's handle (the caller closes it), or
// null when it could not be started.
void* StartSharingOutput(const std::vector<std::string>& argv);

// Thread-safe. Spawned programs are kept by their process handle until End or the end of this object.
class Win32Processes : public Processes {
 public:
  Win32Processes();
  ~Win32Processes() override;
  // CreateProcess with QuoteCommandLine(argv); argv[0] is looked up as CreateProcess does (the
  // program's folder, the current folder, the system folders, PATH). The process's handles are
  // closed at once; it is not waited for. False, with nothing started, when argv is empty or the
  // program cannot be started.
  bool Start(const std::vector<std::string>& argv, const std::string& workingDir) override;
  // As Start, with `environment` added to this program's own. The child id is the process id; End
  // ends the program itself (TerminateProcess), not programs it started.
  ChildId Spawn(const std::vector<std::string>& argv, const std::string& workingDir,
                const std::vector<std::string>& environment) override;
  bool Running(ChildId child) const override;
  void End(ChildId child) override;
  bool IsInstalled(std::string_view program) const override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace brivak::platform
