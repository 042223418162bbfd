// The Windows forms of the tray controller's system services, made together on the UI thread:
// power events and drive arrivals on hidden windows of that thread, stand-by and hibernation, the
// monitors' power and the network suspension.
//
// Threading: made and destroyed on the UI thread, whose message loop must run meanwhile; `post` hands
// a closure to that thread. Destroy it before the loop (its answers are posted there).
#pragma once

#include "platform/win32/Win32MediaWatch.h"
#include "platform/win32/Win32MonitorPower.h"
#include "platform/win32/Win32NetworkSwitch.h"
#include "platform/win32/Win32PowerActions.h"
#include "platform/win32/Win32PowerEvents.h"

namespace brivak::platform {

struct Win32SystemServices {
  explicit Win32SystemServices(const win32::BoundedCall::Post& post)
      : powerActions(post), network(post, IpHelperCalls::System()) {}

  Win32PowerEvents powerEvents;
  Win32MediaWatch media;
  Win32PowerActions powerActions;
  Win32MonitorPower monitorPower;
  Win32NetworkSwitch network;
};

}  // namespace brivak::platform
