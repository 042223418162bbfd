// The Toolhelp snapshot holds this test program itself, under its id and file name, once.
#include "platform/win32/Win32ProcessList.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

namespace brivak::platform {
namespace {

TEST(Win32ProcessList, HoldsThisProgramUnderItsIdAndFileName) {
  const std::vector<ProcessEntry> processes = Win32ProcessList().Snapshot();
  ASSERT_GT(processes.size(), 1u);
  const int self = static_cast<int>(::GetCurrentProcessId());
  const auto count =
      std::count_if(processes.begin(), processes.end(), [&](const ProcessEntry& p) { return p.pid == self; });
  ASSERT_EQ(count, 1);
  const auto it =
      std::find_if(processes.begin(), processes.end(), [&](const ProcessEntry& p) { return p.pid == self; });
  EXPECT_EQ(it->name, "unit_win32.exe");
  EXPECT_TRUE(HasProcessNamed(processes, "unit_win32.exe"));
  EXPECT_FALSE(HasProcessNamed(processes, "no-such-program.exe"));
}

}  // namespace
}  // namespace brivak::platform
