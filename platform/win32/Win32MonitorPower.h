// The monitors' power on Windows: SC_MONITORPOWER (2, off) posted to every top-level window, whose
// default handling switches the displays off until the next input.
//
// Threading: any thread; keeps no state.
#pragma once

#include "platform/MonitorPower.h"

namespace brivak::platform {

class Win32MonitorPower final : public MonitorPower {
 public:
  // False when the broadcast could not be posted.
  bool Off() override;
};

}  // namespace brivak::platform
