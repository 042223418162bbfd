#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/Win32PrivateFile.h"

// After windows.h (which the header above brings in).
#include <sddl.h>

namespace brivak::platform::win32 {
namespace {

// A user that is not this test's, and stands for "me" in the lists below.
constexpr const wchar_t* kMe = L"S-1-5-21-1111-2222-3333-1001";

struct Descriptor {
  explicit Descriptor(const std::wstring& sddl) {
    EXPECT_TRUE(
        ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        << std::string(sddl.begin(), sddl.end()) << ": " << ::GetLastError();
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    if (sd != nullptr) ::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    if (!present) dacl = nullptr;
  }
  ~Descriptor() { ::LocalFree(sd); }
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
};

TEST(Win32PrivateFileTest, OnlyTheOwnerSystemAndAdministratorsMayReachTheContent) {
  PSID me = nullptr;
  ASSERT_TRUE(::ConvertStringSidToSidW(kMe, &me));
  const std::wstring mine = std::wstring(L"(A;;FA;;;") + kMe + L")";
  struct Case {
    std::wstring others;
    bool reached;
  };
  for (const Case& c : std::vector<Case>{
           {L"", false},
           {L"(A;;FA;;;SY)(A;;FA;;;BA)", false},
           {L"(A;;FA;;;OW)", false},        // the owner's rights
           {L"(D;;FA;;;WD)", false},        // a deny narrows only
           {L"(A;;0x100080;;;WD)", false},  // read attributes and synchronize: not the content
           {L"(A;OIIO;FA;;;WD)", false},    // for children only
           {L"(A;;FR;;;WD)", true},         // Everyone may read
           {L"(A;;FR;;;BU)", true},         // the Users group
           {L"(A;;FW;;;AU)", true},         // write is refused too, as a group bit is on Linux
           {L"(A;;GR;;;S-1-5-21-1111-2222-3333-1002)", true},  // another user
           {L"(A;;WD;;;WD)", true},  // may change the list, so may grant itself read
           {L"(A;;WO;;;BU)", true},  // may take the file
       }) {
    const Descriptor descriptor(L"D:P" + mine + c.others);
    EXPECT_EQ(LetsOthersReach(descriptor.dacl, me), c.reached)
        << std::string(c.others.begin(), c.others.end());
  }
  EXPECT_TRUE(LetsOthersReach(nullptr, me));  // no list: everyone may do anything
  // A callback entry (conditional; SDDL cannot give it under Wine): its condition is not weighed, so
  // it counts. Laid out as an allowed entry with no condition data, only its type differs.
  alignas(DWORD) unsigned char buffer[512];
  auto* acl = reinterpret_cast<PACL>(buffer);
  ASSERT_TRUE(::InitializeAcl(acl, sizeof buffer, ACL_REVISION));
  ASSERT_TRUE(::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, me));
  PSID everyone = nullptr;
  ASSERT_TRUE(::ConvertStringSidToSidW(L"S-1-1-0", &everyone));
  ASSERT_TRUE(::AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ, everyone));
  EXPECT_TRUE(LetsOthersReach(acl, me));
  void* entry = nullptr;
  ASSERT_TRUE(::GetAce(acl, 1, &entry));
  static_cast<ACE_HEADER*>(entry)->AceType = ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
  EXPECT_TRUE(LetsOthersReach(acl, me));
  static_cast<ACE_HEADER*>(entry)->AceType = ACCESS_DENIED_ACE_TYPE;
  EXPECT_FALSE(LetsOthersReach(acl, me));
  ::LocalFree(everyone);
  ::LocalFree(me);
}

}  // namespace
}  // namespace brivak::platform::win32
