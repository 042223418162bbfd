// Starting other programs: plug-ins, the update script, screen savers, the RDP client. Always an
// argument list, never a shell string.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivak::platform {

class Processes {
 public:
  // A program started with Spawn, while this object lives; 0 is none.
  using ChildId = long;

  virtual ~Processes() = default;
  // Starts argv[0] (a path, or a name looked up in PATH) with the given arguments in `workingDir`
  // (empty: the current folder) and does not wait for it. True when the program started.
  virtual bool Start(const std::vector<std::string>& argv, const std::string& workingDir) = 0;
  // As Start, with `environment` ("NAME=value" entries) added to this program's own environment,
  // and in a process group of its own, so that End reaches its children too. 0 when it did not
  // start. Thread-safe.
  virtual ChildId Spawn(const std::vector<std::string>& argv, const std::string& workingDir,
                        const std::vector<std::string>& environment) = 0;
  // Whether a spawned program has not ended yet. Thread-safe.
  virtual bool Running(ChildId child) const = 0;
  // Ends a spawned program that is still running, and its process group, at once (SIGKILL).
  // Never reaches another program: an ended child is left alone. Thread-safe.
  virtual void End(ChildId child) = 0;
  // How a spawned program ended: its exit status, or 128 + the number of the signal that ended it
  // (as a shell reports it). nullopt while it runs, for a child ended long ago (only the last few
  // are kept), and on a platform that does not tell. Thread-safe.
  virtual std::optional<int> ExitStatus(ChildId) const { return std::nullopt; }
  // Whether Start would find `program` (a bare name): an executable file in one of PATH's folders
  // (on Windows, with one of PATHEXT's extensions when it has none of its own). Thread-safe.
  virtual bool IsInstalled(std::string_view program) const = 0;
};

}  // namespace brivak::platform
