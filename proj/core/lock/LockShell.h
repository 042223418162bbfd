// The whole lock screen of one lock, as an interface (Qt, Win32) makes it: its windows, its
// dialogs and its panel. The lock session uses the three parts apart (LockSessionPorts), so that an
// interface can be built and tested one part at a time; the factory hands out the whole. Main
// thread only.
#pragma once

#include "proj/core/lock/LockDialogs.h"
#include "proj/core/lock/LockPanel.h"
#include "proj/core/lock/LockWindows.h"

namespace brivak::core {

class LockShell : public LockWindows, public LockDialogs, public LockPanel {
 public:
  ~LockShell() override = default;
};

}  // namespace brivak::core
