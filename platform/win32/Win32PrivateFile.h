// The access-list rule of Win32FileSystem::ReadPrivateFile, on its own for tests (see
// Win32PrivateFile.cpp).
#pragma once

#include <windows.h>

namespace brivak::platform::win32 {

// True when `dacl` gives a right that reads, changes or re-grants a file's content (read, write,
// append, generic rights, WRITE_DAC, WRITE_OWNER) to anyone but `me`, SYSTEM and the Administrators
// group; a null list (everyone may do anything) and granting entries whose trustee cannot be told
// count as such a right.
bool LetsOthersReach(const ACL* dacl, PSID me);

}  // namespace brivak::platform::win32
