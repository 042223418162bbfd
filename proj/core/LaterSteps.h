// The parts of a lock that this build does not carry yet (the layouts menu and plug-ins). The lock
// session calls them at their place in Startup, ShutDown and the dispatcher; this default
// implementation writes one console line per call saying the part is not in this build, so no step
// is a silent gap. Later work overrides the methods it brings. Main thread only.
#pragma once

#include <string>

#include "common/LogSink.h"
#include "proj/core/CommandQueue.h"

namespace brivak::core {

class LaterSteps {
 public:
  // `log` must outlive this object.
  explicit LaterSteps(LogSink& log) : log_(log) {}
  virtual ~LaterSteps() = default;

  // --- Startup, each paired with its undo where it changes something ---
  virtual void RegisterLayouts();
  virtual void StartPlugins();
  virtual void UnloadPlugins();

 protected:
  // "<part>: not in this build" on the console.
  void NotInThisBuild(const std::string& part);
  LogSink& log_;
};

}  // namespace brivak::core
