// The temporary files of atomic replacements (FileSystem::ReplaceFile on Linux): "<file>.saving-"
// and six letters or digits, beside the file. A save cut short by a crash or kill -9 leaves one
// behind; the program removes such leftovers beside its own stores when it starts.
//
// Only that exact name shape is ever removed: a file a person made beside a store ("userlist.dat.bak",
// "settings.ini.backup", a copy of a temporary under another name) never matches. Temporaries of
// other implementations (older builds used "<file>." + six characters) are left alone, since
// such a name cannot be told from a person's file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/LogSink.h"
#include "platform/FileSystem.h"

namespace brivak {

// The mkstemp template of a replacement of `path`: path + ".saving-XXXXXX".
std::string SaveTemporaryTemplate(const std::string& path);
// True when `entry` (a name, not a path) is a temporary of a replacement of the file named
// `fileName` (a name too).
bool IsSaveTemporaryOf(std::string_view fileName, std::string_view entry);

struct LeftoverSweep {
  std::vector<std::string> removed;  // paths
  std::vector<std::string> errors;   // reasons of removals that failed
};

// Removes the temporaries of replacements of `path` that a crashed save left beside it. Call it
// only while no save of that file can be under way: at start, as the only instance, and for a
// file that other programs save too, with `lockPath` (the file's exclusive save lock) set, which is
// held during the sweep; when it cannot be taken nothing is removed.
LeftoverSweep RemoveSaveLeftovers(platform::FileSystem& files, const std::string& path,
                                  const std::string& lockPath = {}, unsigned lockMode = 0600);
// Console lines of a sweep: "Removed the temporary file of an interrupted save: <path>" for each
// removal, "EX: <reason>" for each failure.
void ReportSaveLeftovers(const LeftoverSweep& sweep, LogSink& log);

}  // namespace brivak
