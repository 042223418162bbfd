#include <gtest/gtest.h>

#include <fstream>

#include "manager/app/headless/HeadlessLogin.h"
#include "manager/app/service/ManagerCommandLine.h"
#include "platform/fake/MemoryFileSystem.h"
#include "support/Disk.h"
#include "support/TempDir.h"

// After the project's headers: windows.h (which Disk.h brings in) names ReplaceFile by a macro that
// Win32FileSystem.h takes back.
#if defined(_WIN32)
#include <sddl.h>
#else
#include <sys/stat.h>
#endif

namespace brivak::manager::app {
namespace {

TEST(HeadlessLoginTest, ParsesTwoLinesAndRefusesOtherShapes) {
  struct Case {
    std::string text;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{{"admin\npw 1\n", true},
                                         {"admin\r\npw 1\r\n", true},
                                         {"admin\npw 1", true},
                                         {"admin\n", false},
                                         {"\npw\n", false},
                                         {"a\nb\nc\n", false},
                                         {"", false}}) {
    const LoginRead read = ParseLoginText(c.text);
    EXPECT_EQ(read.pair.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(read.pair->user, "admin");
      EXPECT_EQ(read.pair->password, "pw 1");
    } else {
      EXPECT_FALSE(read.error.empty());
    }
  }
}

#if defined(_WIN32)
// This process's user as SDDL text ("S-1-5-21-...").
std::wstring MySid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
  ::CloseHandle(token);
  wchar_t* text = nullptr;
  EXPECT_TRUE(::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text));
  std::wstring sid = text;
  ::LocalFree(text);
  return sid;
}

// Replaces the file's access list by a protected one (no inherited entries) given as SDDL.
void SetAccessList(const std::string& path, const std::wstring& dacl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(dacl.c_str(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
  const std::wstring wide(path.begin(), path.end());
  const BOOL set = ::SetFileSecurityW(wide.c_str(), DACL_SECURITY_INFORMATION, descriptor);
  ::LocalFree(descriptor);
  ASSERT_TRUE(set) << ::GetLastError();
}

// Windows has no permission bits: the owner and the access list decide. SYSTEM and the
// Administrators may read any file anyway; any other user's read, write or re-grant right refuses
// the file.
TEST(HeadlessLoginTest, LoginFileMustBeReadableOnlyByItsOwner) {
  test::TempDir dir;
  const std::string path = dir / "login";
  std::ofstream(path) << "admin\npw\n";
  const std::wstring me = L"(A;;FA;;;" + MySid() + L")";
  struct Case {
    std::wstring others;
    bool ok;
  };
  // Wine keeps a file's access list as its permission bits, so on a file only the owner and
  // Everyone can be told apart there; the finer rule is tested on access lists (Win32PrivateFileTest).
  for (const Case& c : std::vector<Case>{{L"", true},
                                         {L"(A;;FA;;;SY)(A;;FA;;;BA)", true},
                                         {L"(D;;FA;;;WD)", true},
                                         {L"(A;;FR;;;WD)", false}}) {
    SetAccessList(path, L"D:P" + me + c.others);
    const LoginRead read = ReadLoginFile(test::Disk(), path);
    const std::string shown(c.others.begin(), c.others.end());
    EXPECT_EQ(read.pair.has_value(), c.ok) << shown << ": " << read.error;
    if (c.ok) {
      if (read.pair) EXPECT_EQ(read.pair->password, "pw");
    } else {
      EXPECT_NE(read.error.find("may be read by other users"), std::string::npos) << read.error;
      EXPECT_NE(read.error.find("icacls"), std::string::npos) << read.error;
    }
  }
  EXPECT_FALSE(ReadLoginFile(test::Disk(), dir / "missing").pair);
  EXPECT_FALSE(ReadLoginFile(test::Disk(), dir.Path()).pair);
}
#else
TEST(HeadlessLoginTest, LoginFileMustBeReadableOnlyByItsOwner) {
  test::TempDir dir;
  const std::string path = dir / "login";
  std::ofstream(path) << "admin\npw\n";
  for (mode_t mode : {0640, 0604, 0660, 0700 | 0001}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const LoginRead read = ReadLoginFile(test::Disk(), path);
    EXPECT_FALSE(read.pair) << std::oct << mode;
    EXPECT_NE(read.error.find("chmod 600"), std::string::npos) << read.error;
  }
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  const LoginRead read = ReadLoginFile(test::Disk(), path);
  ASSERT_TRUE(read.pair) << read.error;
  EXPECT_EQ(read.pair->password, "pw");
  EXPECT_FALSE(ReadLoginFile(test::Disk(), dir / "missing").pair);
  // Not a regular file, and a link (even to a good file) is not followed.
  EXPECT_NE(ReadLoginFile(test::Disk(), dir.Path()).error.find("not a regular file"), std::string::npos);
  ASSERT_EQ(::symlink(path.c_str(), (dir / "link").c_str()), 0);
  EXPECT_FALSE(ReadLoginFile(test::Disk(), dir / "link").pair);
}
#endif

// The messages the user sees, by what the file system found.
TEST(HeadlessLoginTest, LoginFileRefusalsSayWhy) {
  platform::MemoryFileSystem files;
  files.Put("/login", "admin\npw\n", 0600);
  files.Put("/open", "admin\npw\n", 0644);
  files.Put("/long", std::string(5000, 'x'), 0600);
  files.Put("/three", "a\nb\nc\n", 0600);
  EXPECT_EQ(ReadLoginFile(files, "/login").pair->user, "admin");
  EXPECT_EQ(
      ReadLoginFile(files, "/open").error,
      "The login file /open may be read by other users; allow only its owner (chmod 600) and try again.");
  EXPECT_EQ(ReadLoginFile(files, "/long").error, "The login file /long is too long.");
  EXPECT_EQ(ReadLoginFile(files, "/missing").error,
            "Cannot open the login file /missing: No such file or directory");
  EXPECT_EQ(ReadLoginFile(files, "/three").error,
            "The login file must hold two lines: the user name, then the password.");
}

TEST(HeadlessOptionsTest, ReadsFlagsWithOneOrTwoDashes) {
  const auto line = ParseManagerCommandLine({"--headless", "-login", "/x", "-set", "udptimeout=300", "-set",
                                             "broadcastip=127.255.255.255", "-eventport", "0", "-nodiscover",
                                             "--logfile", "/tmp/manager.log"});
  EXPECT_TRUE(line.error.empty()) << line.error;
  EXPECT_TRUE(line.headless);
  EXPECT_EQ(line.loginFile, "/x");
  ASSERT_EQ(line.settings.size(), 2u);
  EXPECT_EQ(line.settings[1], (std::pair<std::string, std::string>{"broadcastip", "127.255.255.255"}));
  EXPECT_EQ(line.eventPort, 0);
  EXPECT_TRUE(line.noInitialDiscovery);
  EXPECT_EQ(line.logFile, "/tmp/manager.log");
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"-login"}, {"-logfile"}, {"-set", "novalue"}, {"-eventport", "70000"}, {"-what"}})
    EXPECT_FALSE(ParseManagerCommandLine(bad).error.empty()) << bad.front();
}

}  // namespace
}  // namespace brivak::manager::app
