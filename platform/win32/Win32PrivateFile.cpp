// Win32FileSystem::ReadPrivateFile: the owner and access-list checks that stand for Linux's "mode
// 0600, owned by me".
//
// The file must belong to this process's user, and its access list (DACL) may give rights that
// read, change or re-grant the content (read, write, append, generic rights, WRITE_DAC,
// WRITE_OWNER) to nobody but that user, SYSTEM and the Administrators group, who may take any file
// on Windows as root may read any file on Linux. A missing access list (everyone may do anything)
// and granting entries whose trustee cannot be told (compound, object and callback entries) count
// as giving others access. Deny entries are not weighed: they can only narrow access.
#include "platform/win32/Win32PrivateFile.h"

#include <aclapi.h>

#include <memory>
#include <vector>

#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

using win32::ErrorText;
using win32::UniqueHandle;

constexpr DWORD kContentRights = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_READ |
                                 GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED | WRITE_DAC | WRITE_OWNER;

struct LocalFreeDeleter {
  void operator()(void* memory) const { ::LocalFree(memory); }
};

// This process's user; empty when it cannot be had.
std::vector<unsigned char> ProcessUser() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  const UniqueHandle owned(token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  std::vector<unsigned char> copy(::GetLengthSid(sid));
  if (!::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid)) return {};
  return copy;
}

std::vector<unsigned char> WellKnown(WELL_KNOWN_SID_TYPE type) {
  std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = SECURITY_MAX_SID_SIZE;
  if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
  sid.resize(size);
  return sid;
}

}  // namespace

namespace win32 {

bool LetsOthersReach(const ACL* dacl, PSID me) {
  if (dacl == nullptr) return true;
  const std::vector<unsigned char> trusted[] = {WellKnown(WinLocalSystemSid),
                                                WellKnown(WinBuiltinAdministratorsSid),
                                                WellKnown(WinCreatorOwnerRightsSid)};
  ACL_SIZE_INFORMATION size{};
  if (!::GetAclInformation(const_cast<ACL*>(dacl), &size, sizeof size, AclSizeInformation)) return true;
  for (DWORD i = 0; i < size.AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(const_cast<ACL*>(dacl), i, &entry)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;  // for children only
    switch (header->AceType) {
      case ACCESS_ALLOWED_ACE_TYPE: {
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kContentRights) == 0) continue;
        const PSID trustee = const_cast<DWORD*>(&allowed->SidStart);
        if (::EqualSid(trustee, me)) continue;
        bool known = false;
        for (const auto& sid : trusted)
          known = known || (!sid.empty() && ::EqualSid(trustee, const_cast<unsigned char*>(sid.data())));
        if (!known) return true;
        break;
      }
      case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
      case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
        return true;
      default:
        break;  // deny and audit entries
    }
  }
  return false;
}

}  // namespace win32

PrivateReadResult Win32FileSystem::ReadPrivateFile(const std::string& path, std::size_t maxBytes) const {
  // FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link or junction is opened itself, and refused below.
  UniqueHandle file(::CreateFileW(win32::Widen(path).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.Valid()) return {PrivateReadOutcome::kCannotOpen, {}, ErrorText(::GetLastError())};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.Get(), &info))
    return {PrivateReadOutcome::kCannotRead, {}, ErrorText(::GetLastError())};
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return {PrivateReadOutcome::kNotAFile, {}, {}};
  }
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD err =
      ::GetSecurityInfo(file.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                        &owner, nullptr, &dacl, nullptr, &descriptor);
  if (err != ERROR_SUCCESS) return {PrivateReadOutcome::kCannotRead, {}, ErrorText(err)};
  const std::unique_ptr<void, LocalFreeDeleter> ownedDescriptor(descriptor);
  std::vector<unsigned char> me = ProcessUser();
  if (me.empty()) return {PrivateReadOutcome::kCannotRead, {}, ErrorText(::GetLastError())};
  if (owner == nullptr || !::EqualSid(owner, me.data())) return {PrivateReadOutcome::kNotOwner, {}, {}};
  if (win32::LetsOthersReach(dacl, me.data())) {
    return {PrivateReadOutcome::kOthersMayRead,
            {},
            "icacls \"" + win32::NativePath(path) + "\" /inheritance:r /grant:r \"%USERNAME%:F\""};
  }
  std::string text;
  char buffer[1024];
  for (;;) {
    DWORD got = 0;
    // A failed read is never taken for the end of the file.
    if (!::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr)) {
      return {PrivateReadOutcome::kCannotRead, {}, ErrorText(::GetLastError())};
    }
    if (got == 0) break;
    text.append(buffer, got);
    if (text.size() > maxBytes) return {PrivateReadOutcome::kTooLong, {}, {}};
  }
  return {PrivateReadOutcome::kRead, std::move(text), {}};
}

}  // namespace brivak::platform
