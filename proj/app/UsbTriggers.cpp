/*
 * Turns mount and unmount notices for removable volumes into lock-screen actions. Start gives the
 * media watcher a callback that reposts every change onto the main loop, where WMDeviceChange
 * drops non-removable mounts and routes arrivals to UsbIN and removals to UsbOUT. UsbIN reads the
 * volume's drive file on a detached thread within a time bound, then either offers the export or
 * lets the parsed file lock the workstation; UsbOUT only logs. The shared alive_ flag, cleared by
 * the destructor, makes changes already queued on the loop do nothing.
 */
#include "proj/app/UsbTriggers.h"

#include <chrono>
#include <exception>
#include <future>
#include <thread>

namespace brivak::app {

UsbTriggers::UsbTriggers(platform::MediaWatch& watch, platform::FileSystem& files, MainLoop& loop,
                         LogSink& log, UsbHost host)
    : watch_(watch), files_(files), loop_(loop), log_(log), host_(std::move(host)) {}

UsbTriggers::~UsbTriggers() {
  // Stopping first means no further changes get posted; clearing the flag afterwards turns the
  // ones already queued into no-ops.
  watch_.Stop();
  *alive_ = false;
}

void UsbTriggers::Start() {
  // Only a weak reference goes into the callbacks, so queued tasks never keep the flag alive or
  // reach this object once it is cleared.
  std::weak_ptr<bool> alive = alive_;
  watch_.Start([this, alive](const platform::MediaChange& change) {
    loop_.Post([this, alive, change] {
      const auto flag = alive.lock();
      if (flag && *flag) WMDeviceChange(change);
    });
  });
}

std::vector<std::string> UsbTriggers::RemovableVolumes() const {
  std::vector<std::string> volumes;
  for (const auto& point : watch_.MountPoints()) {
    if (core::IsRemovableMountPoint(point)) volumes.push_back(point);
  }
  return volumes;
}

// Only removable volumes are acted on; every other mount (network shares, system mounts) is
// ignored, as notifications of other device types are.
void UsbTriggers::WMDeviceChange(const platform::MediaChange& change) {
  if (!core::IsRemovableMountPoint(change.mountPoint)) return;
  if (change.mounted) {
    log_.Debug(":devicearrival");
    log_.Debug("EH! Drive Letter " + core::DriveLetterText(change.mountPoint) + " assigned to device.");
  }
  log_.Debug(":=USB_INTERFACE");
  log_.Debug(":trigger events");
  if (change.mounted) {
    log_.Debug(":fonusbinsertion..");
    UsbIN(change.mountPoint);
  } else {
    UsbOUT(change.mountPoint);
  }
}

std::optional<std::string> UsbTriggers::ReadDriveFile(const std::string& path) {
  using platform::PrivateReadOutcome;
  // Read on a thread of its own so that a stuck device holds that thread, never this one.
  auto promise = std::make_shared<std::promise<platform::PrivateReadResult>>();
  std::future<platform::PrivateReadResult> result = promise->get_future();
  try {
    // The thread owns a share of the promise and a copy of the path, so it can finish after this
    // call has timed out and returned; files_ is held by reference, hence the header's lifetime
    // rule for it.
    std::thread([promise, &files = files_, path] {
      try {
        promise->set_value(files.ReadSmallFile(path, core::kMaxDriveFileBytes));
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    }).detach();
  } catch (const std::exception& e) {
    log_.Mem(core::DriveFileIgnoredLine(path, e.what()));
    return std::string();
  }
  // On timeout the result is dropped and the read thread is left to finish on its own.
  if (result.wait_for(std::chrono::milliseconds(core::kDriveFileReadBoundMs)) != std::future_status::ready) {
    // Whole seconds by integer division, so a bound of 2500 ms would read as 2 s.
    log_.Mem(core::DriveFileIgnoredLine(
        path, "not read within " + std::to_string(core::kDriveFileReadBoundMs / 1000) + " s"));
    return std::string();
  }
  platform::PrivateReadResult read;
  try {
    read = result.get();
  } catch (const std::exception& e) {
    log_.Mem(core::DriveFileIgnoredLine(path, e.what()));
    return std::string();
  }
  switch (read.outcome) {
    case PrivateReadOutcome::kRead:
      return std::move(read.text);
    case PrivateReadOutcome::kCannotOpen:
      return std::nullopt;  // no drive file
    case PrivateReadOutcome::kNotAFile:
      log_.Mem(core::DriveFileIgnoredLine(path, "not a regular file"));
      return std::string();
    case PrivateReadOutcome::kTooLong:
      log_.Mem(core::DriveFileIgnoredLine(
          path, "larger than " + std::to_string(core::kMaxDriveFileBytes / 1024) + " KiB"));
      return std::string();
    default:
      log_.Mem(core::DriveFileIgnoredLine(path, read.reason.empty() ? "cannot be read" : read.reason));
      return std::string();
  }
}

void UsbTriggers::UsbIN(const std::string& mountPoint) {
  log_.Debug(core::UsbInsertedDebugLine(mountPoint));
  // nullopt means the volume has no drive file; an ignored file arrives as an empty string
  // instead, which skips the prompt below.
  const std::optional<std::string> text = ReadDriveFile(core::DriveFilePath(mountPoint));
  const bool locked = host_.currentlyLocked();

  // The export offer needs no drive file, a lock in force and the USBprompt setting on; a Cancel
  // falls through to the ordinary handling.
  if (!text && locked && host_.usbPrompt()) {
    if (host_.confirm(core::kUsbPromptText, core::kUsbPromptCaption)) {
      log_.Debug(":OK clicked to dialog box");
      // The export copies the user list and the settings, password hash included, onto the
      // visitor's drive: only an administrator may start it.
      if (!host_.authorize(core::kExportActivity, 2)) {
        host_.securityEvent(core::kExportRefusedEvent);
        return;
      }
      if (host_.exportTo) {
        host_.exportTo(mountPoint);
      } else {
        host_.message(core::kExportNotInThisBuild);
      }
      return;
    }
  }

  const core::DriveFile drive = core::ParseDriveFile(text.value_or(""));
  if (drive.hasUsbSection) log_.Mem("Brivak USB drive found.");
  if (locked) {
    log_.Debug(":currently locked");
    // A drive never unlocks anything.
    if (drive.unlockOnInsert) log_.Debug(":unlock on insert = true");
    return;
  }
  // Only reached while unlocked, so an inserted drive can start a lock but never acts on one
  // already running.
  if (drive.lockOnInsert) {
    log_.Debug(":usb wants lock on insertion");
    host_.lockLaunch();
    try {
      log_.WriteLog(core::kLockedByUsb);
    } catch (const std::exception& e) {
      log_.Mem(std::string("EX: ") + e.what());
    }
  }
}

void UsbTriggers::UsbOUT(const std::string& mountPoint) {
  log_.Debug(core::UsbRemovedDebugLine());
  log_.Debug("usb drive: " + core::DriveLetterText(mountPoint) + ":");
  // The debug lines above always appear; only the log-file line depends on the LogCDinsertion
  // setting.
  if (!host_.logCdInsertion()) return;
  try {
    log_.WriteLog(core::UsbRemovedLogLine());
  } catch (const std::exception& e) {
    log_.Mem(std::string("EX: ") + e.what());
  }
}

}  // namespace brivak::app
