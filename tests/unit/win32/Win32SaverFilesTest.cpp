// The screen-saver files on Windows, with the recording saver built beside this binary
// (recordsaver.scr, description "Recording Screen Saver"): the search's listing and description,
// and a saver started with "/p" and the handle of a real window.
#include "platform/win32/Win32SaverFiles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempDir.h"

namespace brivak::platform {
namespace {

namespace fs = std::filesystem;

// GetModuleFileNameW with a null module gives the path of the running test executable; the name is
// joined to that file's folder.
std::string BesideThisBinary(const std::string& name) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (fs::path(self).parent_path() / name).string();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Win32SaverFilesTest : public ::testing::Test {
 protected:
  // Puts the folder in slash form and drops a trailing slash, so that folder_ + "/Recorder.scr"
  // never doubles it; for example, "C:/tmp/x/" becomes "C:/tmp/x". It then copies the recording
  // saver in as Recorder.scr.
  Win32SaverFilesTest() {
    folder_ = win32::SlashPath(dir_.Folder());
    if (!folder_.empty() && folder_.back() == '/') folder_.pop_back();
    fs::copy_file(BesideThisBinary("recordsaver.scr"), win32::NativePath(folder_ + "/Recorder.scr"));
  }
  test::TempDir dir_;
  std::string folder_;
};

// Only regular .scr files may be listed. notes.txt, Old.scr.bak and the directory Folder.scr are
// left out, while Plain.scr is kept even though it is not a program. The test expects the order
// Plain, then Recorder.
TEST_F(Win32SaverFilesTest, ListsTheScrFilesWithTheirDescriptions) {
  std::ofstream(win32::NativePath(folder_ + "/Plain.scr")) << "not a program";
  std::ofstream(win32::NativePath(folder_ + "/notes.txt")) << "no saver";
  std::ofstream(win32::NativePath(folder_ + "/Old.scr.bak")) << "no saver";
  fs::create_directory(win32::NativePath(folder_ + "/Folder.scr"));
  const auto files = Win32SaverFiles().List(folder_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, folder_ + "/Plain.scr");
  EXPECT_EQ(files[0].description, "") << "a file without resources has no description";
  EXPECT_EQ(files[1].path, folder_ + "/Recorder.scr");
  EXPECT_EQ(files[1].description, "Recording Screen Saver");
  // A missing folder gives an empty list, not an error.
  EXPECT_TRUE(Win32SaverFiles().List(folder_ + "/missing").empty());
}

TEST_F(Win32SaverFilesTest, TheFoldersAreTheWindowsAndTheSystemFolder) {
  wchar_t windows[MAX_PATH] = {}, system[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  ::GetSystemDirectoryW(system, MAX_PATH);
  const auto folders = Win32SaverFiles().Folders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], win32::SlashPath(win32::Narrow(windows)));
  EXPECT_EQ(folders[1], win32::SlashPath(win32::Narrow(system)));
}

TEST_F(Win32SaverFilesTest, ASaverStartsWithItsArguments) {
  // A visible 152 by 112 popup window supplies a real handle for the "/p" preview run.
  HWND window = ::CreateWindowExW(0, L"STATIC", L"preview", WS_POPUP | WS_VISIBLE, 0, 0, 152, 112, nullptr,
                                  nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // The handle is passed as the decimal value of the window pointer.
  const std::string handle =
      std::to_string(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  // Runs "/s" and then "/p <handle>", waiting up to 20 s for each saver process to end before the
  // next run starts.
  for (const std::string& arguments : {std::string("/s"), "/p " + handle}) {
    win32::UniqueHandle process = Win32SaverFiles::Start(folder_ + "/Recorder.scr", arguments);
    ASSERT_TRUE(process.Valid()) << arguments;
    ASSERT_EQ(::WaitForSingleObject(process.Get(), 20000), WAIT_OBJECT_0) << "the saver ends";
  }
  // The recording saver leaves one line per run, in order, in Recorder.log.
  EXPECT_EQ(ReadAll(win32::NativePath(folder_ + "/Recorder.log")), "/s\n/p " + handle + "\n");
  ::DestroyWindow(window);
  EXPECT_FALSE(Win32SaverFiles::Start(folder_ + "/Missing.scr", "/s").Valid());
}

}  // namespace
}  // namespace brivak::platform
