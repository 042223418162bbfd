// brivak3.exe's own screen-saver preview ("/p <window>"): the Control Panel's preview window gets
// the band with "Brivak 3.0" painted into it every 100 ms until that window is gone. The process
// has no other work meanwhile.
#pragma once

#include <cstdint>

namespace brivak::win32ui {

// True when the launcher's preview window (class "TevBLW", title "BrivakLaunchSP") is up.
bool LauncherPreviewExists();

// `SSpreview`: paints into `window` until it is gone and returns true; false at once for the handle
// 0 (no "/p" window). A launcher preview the registry value "sll" names is asked to stop first.
bool PaintSaverPreview(std::uint64_t window);

}  // namespace brivak::win32ui
