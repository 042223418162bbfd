// Layout plug-ins: separate programs a layout starts to draw into a part of the lock screen (a
// weather map, a slide show). A plug-in named N is the executable file N of the plug-in folder
// (the program folder + "Plugins/"). It is started with "BRIVAK_START_PLUGIN" followed by its
// parameters, each a separate argument (an SLF PLUGIN section gives left, top, width and height; an
// HTML comment its parameter text, split at blanks), and stopped by running the same file with
// "BRIVAK_STOP_PLUGIN". Both runs get the lock screen's X window id in the environment variable
// BRIVAK_LOCK_WINDOW (decimal), so that a plug-in can put its window inside the lock as a child of
// that window. Never through a shell.
//
// A name that holds "/" or "..", or that names no executable file of the folder, is refused, and a
// file the system cannot start fails: the caller shows the red error box; the console and the day
// log say which plug-in and why (the day log once per plug-in until the next UnloadPlugins, so that
// each reload of a page does not repeat it). A plug-in that started but ended with an error within
// its first second (a missing library, bad parameters) is named there too. A plug-in still running
// 3 s after its stop request is ended.
//
// Threads: main thread only. Lifetime: one object for the program's run (the end of a lock asks
// the plug-ins to stop and the 3-s check comes after the lock is gone).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/LogSink.h"
#include "platform/Clock.h"
#include "platform/Processes.h"

namespace brivak::core {

inline constexpr const char* kPluginStartArgument = "BRIVAK_START_PLUGIN";
inline constexpr const char* kPluginStopArgument = "BRIVAK_STOP_PLUGIN";
inline constexpr const char* kLockWindowVariable = "BRIVAK_LOCK_WINDOW";
inline constexpr const char* kPluginFolderName = "Plugins/";
// How long a plug-in has to end after its stop request before it is ended.
inline constexpr std::chrono::milliseconds kPluginStopGrace{3000};
// How long after its start a plug-in that ends with an error is reported as failing at once.
inline constexpr std::chrono::milliseconds kPluginStartCheck{1000};

// The numbers of the red box "Plugin Error #" + number, as the shell's start results numbered them.
inline constexpr int kPluginErrorNotFound = 2;       // no such file in the plug-in folder
inline constexpr int kPluginErrorRefusedName = 3;    // "/" or ".." (a path outside the folder)
inline constexpr int kPluginErrorNotExecutable = 5;  // a file that may not be run
inline constexpr int kPluginErrorCannotStart = 11;   // the system could not start it

struct PluginOutcome {
  bool started = false;
  bool alreadyRunning = false;  // an HTML declaration of a plug-in of this lock: nothing was done
  std::string path;             // the file the name stands for (folder + name)
  int error = 0;                // one of kPluginError*, 0 when started or already running
  std::string reason;           // why it did not start, for the console
  // "Plugin Error #" + error.
  std::string ErrorCaption() const;
  bool Failed() const { return error != 0; }
};

// The plug-in folder of a program folder (which ends in "/").
std::string PluginFolder(const std::string& appPath);
// The file a plug-in name stands for; nullopt when the name is refused (empty, "/", "..", NUL).
std::optional<std::string> PluginPath(const std::string& folder, std::string_view name);
// The parameter text of an HTML declaration as separate arguments (split at blanks and tabs).
std::vector<std::string> SplitPluginParameters(std::string_view text);
// The argument lists of a start and of a stop.
std::vector<std::string> PluginStartArgv(const std::string& path, const std::vector<std::string>& parameters);
std::vector<std::string> PluginStopArgv(const std::string& path);
// "BRIVAK_LOCK_WINDOW=" + the id in decimal.
std::string LockWindowEntry(std::uint64_t window);

struct PluginPorts {
  platform::Processes& processes;
  const platform::Clock& clock;
  LogSink& log;
  std::string folder;  // PluginFolder(appPath)
  // The lock screen's X window id; 0 (or empty): none, and the variable is not set.
  std::function<std::uint64_t()> lockWindow;
  // Runs `task` on the main thread after `delayMs`; empty: the 3-s check waits for EndStoppedNow.
  std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> after;
  // Whether `path` is a file that may be run; empty: a regular file with an execute bit.
  std::function<bool(const std::string& path)> isExecutable;
};

class Plugins {
 public:
  explicit Plugins(PluginPorts ports);
  Plugins(const Plugins&) = delete;
  Plugins& operator=(const Plugins&) = delete;

  // An SLF PLUGIN section: started with the rectangle, even when the same file runs already.
  PluginOutcome StartInRect(const std::string& name, int left, int top, int width, int height);
  // An HTML declaration ("<!--BRIVAKPLUGIN name parameters-->"): started with the parameter text
  // split at blanks, unless the same file is in LoadedPlugins (then alreadyRunning, nothing done).
  PluginOutcome Start(const std::string& name, const std::string& parameters);
  // `UnloadPlugins`: the stop request for every entry of LoadedPlugins, in order; the list is
  // emptied. Each plug-in process that still runs 3 s later is ended.
  void UnloadPlugins();
  // The full paths of the plug-ins started since the last UnloadPlugins, in start order.
  const std::vector<std::string>& LoadedPlugins() const { return loaded_; }
  // The program ends: every plug-in process asked to stop that still runs is ended now.
  void EndStoppedNow();
  // Ends the plug-in processes whose 3 s have passed and that still run (the scheduled check).
  void EndOverdue();
  // Plug-in processes asked to stop and not yet seen gone or ended.
  std::size_t Stopping() const { return stopping_.size(); }
  // The scheduled look at a plug-in kPluginStartCheck after its start: one that has ended with an
  // error (and was not asked to stop) goes to the console and the day log.
  void CheckStarted(platform::Processes::ChildId child);

 private:
  PluginOutcome Launch(const std::string& name, const std::vector<std::string>& parameters, bool once);
  // The console line, and the day log's unless this plug-in's failure is there already.
  void ReportFailure(const PluginOutcome& outcome);
  std::vector<std::string> Environment() const;
  bool IsExecutable(const std::string& path) const;

  struct Child {
    std::string path;
    platform::Processes::ChildId id = 0;
    std::int64_t deadlineMs = 0;  // while stopping
  };
  PluginPorts ports_;
  std::vector<std::string> loaded_;  // `LoadedPlugins`
  std::vector<Child> running_;       // the processes started since the last UnloadPlugins
  std::vector<Child> stopping_;      // asked to stop, waiting for their 3 s
  std::vector<std::string> logged_;  // failures in the day log since the last UnloadPlugins
};

}  // namespace brivak::core
