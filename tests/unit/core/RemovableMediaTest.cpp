/*
 * Checks which mount points count as removable media, where a removable volume's settings file
 * lives, the text of the insert and removal log lines, and how that settings file is parsed. Each
 * table row is checked with its input streamed into the failure message.
 */
#include "proj/core/idle/RemovableMedia.h"

#include <gtest/gtest.h>

namespace brivak::core {
namespace {

TEST(RemovableMedia, MountPointsBelowTheRemovableFoldersOnly) {
  struct Case {
    const char* point;
    bool removable;
  };
  // The cases show the rules. A path must lie at least one level below /media/, /run/media/ or
  // /mnt/; the folder itself and look-alike prefixes do not count. A drive root is exactly one
  // upper-case letter followed by ":/".
  for (const Case& c :
       {Case{"/media/user/STICK", true}, Case{"/run/media/user/CARD", true}, Case{"/mnt/cd", true},
        Case{"/media", false}, Case{"/media/", false}, Case{"/mnt", false}, Case{"/", false},
        Case{"/home/user/media/x", false}, Case{"/mntx/y", false}, Case{"/run/user/1000", false},
        Case{"/run/mediax/y", false}, Case{"E:/", true}, Case{"Z:/", true}, Case{"e:/", false},
        Case{"E:", false}, Case{"E:/x", false}, Case{"EF:/", false}}) {
    EXPECT_EQ(IsRemovableMountPoint(c.point), c.removable) << c.point;
  }
}

TEST(RemovableMedia, DriveFileSitsInBrivak2GoAtTheRootOfTheVolume) {
  // The file goes in a Brivak2Go folder at the volume root; a trailing slash on the mount point is
  // not doubled.
  EXPECT_EQ(DriveFilePath("/media/u/STICK"), "/media/u/STICK/Brivak2Go/settings.ini");
  EXPECT_EQ(DriveFilePath("/mnt/x/"), "/mnt/x/Brivak2Go/settings.ini");
  EXPECT_EQ(DriveFilePath("F:/"), "F:/Brivak2Go/settings.ini");
}

TEST(RemovableMedia, LinesNameADriveRootByItsLetter) {
  // A drive root is reduced to its letter; any other mount point is given in full.
  EXPECT_EQ(DriveLetterText("F:/"), "F");
  EXPECT_EQ(DriveLetterText("/media/u/STICK"), "/media/u/STICK");
  EXPECT_EQ(UsbInsertedDebugLine("F:/"),
            "USB Inserted - Device Type = \r\nDriver Name = \r\nFriendly Name = \r\nDrive Letter = F");
}

TEST(RemovableMedia, DriveFileBooleansAreIntegersAndMissingMeansFalse) {
  struct Case {
    const char* text;
    bool section, lock, unlock;
  };
  // Keys count only inside a [USB] section, whose name matches in any case. Key names also ignore
  // case, and blanks around "=" are trimmed. Any whole integer other than 0 reads true, while text
  // or a number with trailing characters reads false. When a key repeats, the first one is kept.
  for (const Case& c : {
           Case{"", false, false, false},
           Case{"[Other]\r\nlockOnInsert=1\r\n", false, false, false},
           Case{"[USB]\r\n", true, false, false},
           Case{"[USB]\r\nlockOnInsert=1\r\nunlockOnInsert=0\r\n", true, true, false},
           Case{"[usb]\nLOCKONINSERT = 7\nunlockOnInsert=-1\n", true, true, true},
           Case{"[USB]\nlockOnInsert=yes\nunlockOnInsert=1x\n", true, false, false},
           Case{"[USB]\nlockOnInsert=0\nlockOnInsert=1\n", true, false, false},  // the first key wins
       }) {
    const DriveFile file = ParseDriveFile(c.text);
    EXPECT_EQ(file.hasUsbSection, c.section) << c.text;
    EXPECT_EQ(file.lockOnInsert, c.lock) << c.text;
    EXPECT_EQ(file.unlockOnInsert, c.unlock) << c.text;
  }
  // The user name and password are read as plain text from the same section.
  const DriveFile named = ParseDriveFile("[USB]\nusername=amy\npassword=pw\n");
  EXPECT_EQ(named.username, "amy");
  EXPECT_EQ(named.password, "pw");
}

TEST(RemovableMedia, RemovalLineKeepsTheEmptyDescriptions) {
  EXPECT_EQ(UsbRemovedLogLine(), "USB Removed:  ()");
}

}  // namespace
}  // namespace brivak::core
