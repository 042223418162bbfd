/*
 * Helpers for the removable-media handlers that touch no file system: they classify mount points
 * by the shape of their path, build a drive file's path, read its USB section from text the caller
 * supplies, and format the console and log lines. Callers read the file themselves and pass its
 * text to ParseDriveFile.
 */
#include "proj/core/idle/RemovableMedia.h"

#include "common/IniFile.h"

namespace brivak::core {

namespace {

bool IsDriveRoot(std::string_view point) {
  // Exactly three characters, an upper-case letter, a colon and a forward slash, so "e:/" and
  // "E:\" do not count.
  return point.size() == 3 && point[0] >= 'A' && point[0] <= 'Z' && point[1] == ':' && point[2] == '/';
}

}  // namespace

bool IsRemovableMountPoint(std::string_view mountPoint) {
  if (IsDriveRoot(mountPoint)) return true;
  for (std::string_view root : {"/media/", "/run/media/", "/mnt/"}) {
    // The strict size test keeps a bare folder such as "/media/" out, while "/media/x" counts.
    if (mountPoint.size() > root.size() && mountPoint.substr(0, root.size()) == root) return true;
  }
  return false;
}

std::string DriveLetterText(std::string_view mountPoint) {
  return std::string(IsDriveRoot(mountPoint) ? mountPoint.substr(0, 1) : mountPoint);
}

std::string DriveFilePath(std::string_view mountPoint) {
  std::string path(mountPoint);
  // "/media/stick" and "/media/stick/" both give "/media/stick/Brivak2Go/settings.ini", and an
  // empty mount point gives "/Brivak2Go/settings.ini".
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path + "Brivak2Go/settings.ini";
}

DriveFile ParseDriveFile(std::string_view text) {
  const IniDocument doc = IniDocument::Parse(text);
  DriveFile file;
  file.hasUsbSection = doc.SectionExists("USB");
  file.unlockOnInsert = doc.ReadBool("USB", "unlockOnInsert", false);
  file.lockOnInsert = doc.ReadBool("USB", "lockOnInsert", false);
  file.username = doc.ReadString("USB", "username", "");
  file.password = doc.ReadString("USB", "password", "");
  return file;
}

std::string DriveFileIgnoredLine(std::string_view path, std::string_view why) {
  return "Drive file " + std::string(path) + " ignored: " + std::string(why);
}

std::string UsbInsertedDebugLine(std::string_view mountPoint) {
  return "USB Inserted - Device Type = \r\nDriver Name = \r\nFriendly Name = \r\nDrive Letter = " +
         DriveLetterText(mountPoint);
}

std::string UsbRemovedDebugLine() {
  return "USB Removed - Device Type = \r\nDriver Name = \r\nFriendly Name = ";
}

std::string UsbRemovedLogLine() {
  return "USB Removed:  ()";
}

}  // namespace brivak::core
