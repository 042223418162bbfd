/*
 * Tests UsbTriggers, which reacts to mounted and removed volumes by reading an optional
 * Brivak2Go/settings.ini on the volume and calling back into a UsbHost. The host's callbacks read
 * fixture flags when called and append text to effects. Each test sets flags, calls UsbIN or
 * drives the ScriptedMediaWatch, then compares effects and the RecordingLogSink channels.
 * InlineLoop runs posted tasks at once, so their results are visible right after each call. usb is
 * declared after every member its callbacks read, so those members exist when it is built.
 */
#include "proj/app/UsbTriggers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fake/ScriptedMediaWatch.h"
#include "support/Disk.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak::app {
namespace {

// Runs every posted task at once, on the caller's thread.
class InlineLoop : public MainLoop {
 public:
  void Post(Task task) override { task(); }
  // The delay is ignored, so delayed work also finishes before the call returns.
  void PostAfter(std::chrono::milliseconds, Task task) override { task(); }
  void Quit() override {}
  void ProcessPending() override {}
};

class UsbTriggersTest : public ::testing::Test {
 protected:
  UsbHost Host() {
    // Every lambda captures this and reads the flags when called, so changing locked or the
    // answers between calls changes what the next insertion does.
    return UsbHost{
        .usbPrompt = [this] { return usbPrompt; },
        .logCdInsertion = [this] { return logCd; },
        .currentlyLocked = [this] { return locked; },
        .lockLaunch = [this] { effects.emplace_back("lock launch"); },
        .confirm =
            [this](const std::string& text, const std::string& caption) {
              effects.push_back("confirm " + caption + "|" + text);
              return confirmAnswer;
            },
        .authorize =
            [this](const std::string& activity, int level) {
              effects.push_back("authorize " + activity + " " + std::to_string(level));
              return authorizeAnswer;
            },
        .message = [this](const std::string& text) { effects.push_back("message " + text); },
        .securityEvent = [this](const std::string& text) { effects.push_back("security " + text); },
    };
  }
  // A volume in the test's folder, prepared with `driveFile` unless it is empty.
  std::string Volume(const std::string& name, const std::string& driveFile) {
    const std::string point = dir.File(name);
    std::filesystem::create_directories(point);
    if (!driveFile.empty()) {
      // The settings file goes into a Brivak2Go folder on the volume, which is where UsbTriggers
      // looks for it.
      std::filesystem::create_directories(point + "/Brivak2Go");
      brivak::test::WriteAll(point + "/Brivak2Go/settings.ini", driveFile);
    }
    return point;
  }
  bool Has(const std::string& effect) const {
    return std::find(effects.begin(), effects.end(), effect) != effects.end();
  }
  bool Logged(const std::string& channel, const std::string& text) const {
    const auto texts = log.Channel(channel);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  brivak::test::TempDir dir;
  brivak::test::RecordingLogSink log;
  // Three volumes are mounted from the start; the last test shows that only /media/u/OLD counts as
  // removable.
  platform::ScriptedMediaWatch watch{{"/", "/home", "/media/u/OLD"}};
  InlineLoop loop;
  bool usbPrompt = false, logCd = true, locked = false, confirmAnswer = false, authorizeAnswer = false;
  std::vector<std::string> effects;
  UsbTriggers usb{watch, brivak::test::Disk(), loop, log, Host()};
};

TEST_F(UsbTriggersTest, PreparedDriveLocksWhenUnlockedAndDoesNothingWhileLocked) {
  const std::string stick = Volume("stick", "[USB]\r\nlockOnInsert=1\r\n");
  usb.UsbIN(stick);
  EXPECT_EQ(effects, std::vector<std::string>{"lock launch"});
  EXPECT_TRUE(Logged("log", "Locked by USB Drive insertion"));
  EXPECT_TRUE(Logged("mem", "Brivak USB drive found."));

  effects.clear();
  // The log is cleared so the empty "log" channel check covers only the second insertion.
  log.Clear();
  locked = true;
  usb.UsbIN(stick);
  EXPECT_TRUE(effects.empty());
  EXPECT_TRUE(log.Channel("log").empty());
  EXPECT_TRUE(Logged("debug", ":currently locked"));
}

// A drive file that is no regular file, or too large, is ignored with a console line; a FIFO is not
// waited on.
TEST_F(UsbTriggersTest, OnlyASmallRegularDriveFileIsRead) {
  struct Case {
    std::string point, why;
  };
  std::vector<Case> cases;
  // The header is 23 bytes, so the file is 65,536 + 23 = 65,559 bytes, just past the 64 KiB limit.
  const std::string large = Volume("large", "[USB]\r\nlockOnInsert=1\r\n" + std::string(64 * 1024, ';'));
  cases.push_back({large, "larger than 64 KiB"});
#if !defined(_WIN32)
  // A FIFO and a link to a device, as a Linux volume can hold them.
  const std::string fifo = Volume("fifo", "");
  std::filesystem::create_directories(fifo + "/Brivak2Go");
  ASSERT_EQ(::mkfifo((fifo + "/Brivak2Go/settings.ini").c_str(), 0600), 0);
  const std::string zero = Volume("zero", "");
  std::filesystem::create_directories(zero + "/Brivak2Go");
  // /dev/zero never ends when read, so reading it would not stop on its own.
  std::filesystem::create_symlink("/dev/zero", zero + "/Brivak2Go/settings.ini");
  cases.push_back({fifo, "not a regular file"});
  cases.push_back({zero, "not a regular file"});
#endif
  for (const Case& c : cases) {
    usb.UsbIN(c.point);
    // effects is not cleared between cases, so it stays empty only if no case causes any effect.
    EXPECT_TRUE(effects.empty()) << c.point;
    EXPECT_TRUE(Logged("mem", "Drive file " + c.point + "/Brivak2Go/settings.ini ignored: " + c.why))
        << c.point;
  }
}

TEST_F(UsbTriggersTest, UnlockOnInsertUnlocksNothing) {
  // Even while locked with the prompt enabled, a drive carrying unlock settings and credentials
  // produces no effect; only a debug line is logged.
  const std::string stick = Volume("key", "[USB]\nunlockOnInsert=1\nusername=admin\npassword=secret\n");
  locked = true;
  usbPrompt = true;
  usb.UsbIN(stick);
  EXPECT_TRUE(effects.empty()) << "no prompt, no lock, no unlock";
  EXPECT_TRUE(Logged("debug", ":unlock on insert = true"));
  EXPECT_TRUE(log.Channel("log").empty());
}

TEST_F(UsbTriggersTest, UnpreparedDriveAsksOnlyWhileLockedWithUsbPrompt) {
  const std::string plain = Volume("plain", "");
  usbPrompt = true;
  // Unlocked, an unprepared drive is ignored whatever usbPrompt says; while locked it is ignored
  // when usbPrompt is off.
  usb.UsbIN(plain);  // unlocked: nothing, whatever USBprompt says
  EXPECT_TRUE(effects.empty());

  locked = true;
  usbPrompt = false;
  usb.UsbIN(plain);
  EXPECT_TRUE(effects.empty());

  usbPrompt = true;
  usb.UsbIN(plain);  // Cancel: the lock stays as it is
  // A Cancel answer records only the confirm, with its caption and text, and nothing after it.
  EXPECT_EQ(effects, std::vector<std::string>{std::string("confirm Removable Media detected|") + core::kUsbPromptText});
}

TEST_F(UsbTriggersTest, OkNeedsTheAdministratorAndARefusalIsASecurityEvent) {
  const std::string plain = Volume("plain", "");
  locked = usbPrompt = confirmAnswer = true;
  usb.UsbIN(plain);
  // effects[0] is the confirm; after OK the administrator is asked at level 2, and a refusal is
  // reported as a security event.
  ASSERT_EQ(effects.size(), 3u);
  EXPECT_EQ(effects[1], "authorize export to removable media 2");
  EXPECT_EQ(effects[2], "security Bad Password to export to removable media");
  EXPECT_TRUE(Logged("debug", ":OK clicked to dialog box"));

  effects.clear();
  authorizeAnswer = true;
  usb.UsbIN(plain);
  ASSERT_EQ(effects.size(), 3u);
  // Without exportTo, a granted authorization ends in a message, not an export.
  EXPECT_EQ(effects[2], std::string("message ") + core::kExportNotInThisBuild);

  // Where the export dialog exists, the administrator's OK opens it for the inserted drive.
  UsbHost host = Host();
  // A copy of the host gains exportTo, and a second UsbTriggers over the same watch passes it the
  // inserted volume's path.
  host.exportTo = [this](const std::string& volume) { effects.push_back("export " + volume); };
  UsbTriggers withExport{watch, brivak::test::Disk(), loop, log, std::move(host)};
  effects.clear();
  withExport.UsbIN(plain);
  ASSERT_EQ(effects.size(), 3u);
  EXPECT_EQ(effects[2], "export " + plain);
}

TEST_F(UsbTriggersTest, WatcherChangesOfRemovableVolumesReachTheHandlers) {
  usb.Start();
  ASSERT_TRUE(watch.Started());
  // Volumes mounted before the start are known and are no insertions.
  EXPECT_EQ(usb.RemovableVolumes(), std::vector<std::string>{"/media/u/OLD"});
  EXPECT_TRUE(log.Calls().empty());

  // A path outside the removable volumes and the removal of /home are both ignored without
  // logging.
  watch.Mount("/run/user/1000/doc");  // not a removable volume
  watch.Unmount("/home");
  EXPECT_TRUE(log.Calls().empty());

  watch.Mount("/media/u/NEW");
  EXPECT_TRUE(Logged("debug", ":devicearrival"));
  EXPECT_TRUE(Logged("debug", "EH! Drive Letter /media/u/NEW assigned to device."));
  EXPECT_TRUE(effects.empty()) << "an unprepared volume while unlocked does nothing";
  EXPECT_EQ(usb.RemovableVolumes(), (std::vector<std::string>{"/media/u/OLD", "/media/u/NEW"}));

  watch.Unmount("/media/u/NEW");
  watch.Unmount("/media/u/OLD");
  const auto lines = log.Channel("log");
  // Each removal of a removable volume adds one "USB Removed:  ()" line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "USB Removed:  ()"), 2) << "one line per removal";

  // With logCd false, mounting and unmounting /mnt/x adds nothing, so the "log" channel keeps its
  // two removal lines.
  logCd = false;
  watch.Mount("/mnt/x");
  watch.Unmount("/mnt/x");
  EXPECT_EQ(log.Channel("log").size(), 2u);
}

}  // namespace
}  // namespace brivak::app
