/*
 * Finds screen savers in the Windows and system folders and lists a folder's .scr files, sorted by
 * name, each with the text of its string resource 1. It also starts a saver with a given argument
 * string. Paths handed out are folders joined to file names with '/'.
 */
#include "platform/win32/Win32SaverFiles.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace brivak::platform {

namespace {

// get is one of the two directory wrappers. A return of 0 means failure, and one above MAX_PATH is
// the size the folder would need; both yield an empty string.
std::string FolderOf(UINT (*get)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT n = get(buffer, MAX_PATH);
  if (n == 0 || n > MAX_PATH) return {};
  return win32::SlashPath(win32::Narrow(std::wstring_view(buffer, n)));
}

// The system's "*.scr?": an extension "scr" with at most one more character, in any case. Matched
// here rather than by FindFirstFile, whose "?" at the end also matches nothing on Windows but not
// under Wine.
bool MatchesScrPattern(const std::wstring& name) {
  const std::size_t dot = name.find_last_of(L'.');
  if (dot == std::wstring::npos) return false;
  const std::wstring extension = name.substr(dot + 1);
  if (extension.size() < 3 || extension.size() > 4) return false;
  // The extension is taken after the last dot. desk.scr (3 characters) and x.scrx (4) pass when
  // their first three characters equal scr ignoring case; x.scrap (5) and x.sc (2) are refused.
  return ::CompareStringOrdinal(extension.c_str(), 3, L"scr", 3, TRUE) == CSTR_EQUAL;
}

// These wrappers give both directory calls the same plain function-pointer type that FolderOf
// takes.
UINT WindowsFolder(LPWSTR buffer, UINT size) {
  return ::GetWindowsDirectoryW(buffer, size);
}
UINT SystemFolder(LPWSTR buffer, UINT size) {
  return ::GetSystemDirectoryW(buffer, size);
}

}  // namespace

std::vector<std::string> Win32SaverFiles::Folders() const {
  std::vector<std::string> folders;
  for (const std::string& folder : {FolderOf(&WindowsFolder), FolderOf(&SystemFolder)}) {
    // An empty result drops its folder, so the list holds zero, one or two folders.
    if (!folder.empty()) folders.push_back(folder);
  }
  return folders;
}

std::vector<SaverFile> Win32SaverFiles::List(const std::string& folder) const {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  // The wider *.scr* pattern can return more names than wanted; MatchesScrPattern narrows them.
  // When nothing matches, List returns an empty list.
  const std::wstring pattern = win32::Widen(win32::NativePath(folder) + "\\*.scr*");
  HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && MatchesScrPattern(found.cFileName)) {
      names.push_back(win32::Narrow(found.cFileName));
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  // std::sort compares the narrowed names byte by byte, so the order is ordinal and not by locale.
  std::sort(names.begin(), names.end());
  std::vector<SaverFile> files;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    files.push_back({path, Description(path)});
  }
  return files;
}

std::string Win32SaverFiles::Description(const std::string& path) {
  HMODULE module = ::LoadLibraryExW(win32::Widen(win32::NativePath(path)).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return {};
  const wchar_t* text = nullptr;
  // With a zero length LoadString hands out the resource's own read-only text and its length.
  const int length = ::LoadStringW(module, 1, reinterpret_cast<LPWSTR>(&text), 0);
  // A length of 0, or no string 1 at all, leaves the description empty.
  std::string description =
      length > 0 && text != nullptr ? win32::Narrow(std::wstring_view(text, length)) : "";
  ::FreeLibrary(module);
  return description;
}

win32::UniqueHandle Win32SaverFiles::Start(const std::string& path, const std::string& arguments) {
  const std::string native = win32::NativePath(path);
  // The path is quoted and followed by the arguments unchanged, so the caller must quote the
  // arguments itself.
  std::wstring commandLine = L"\"" + win32::Widen(native) + L"\" " + win32::Widen(arguments);
  const std::size_t slash = native.find_last_of('\\');
  const std::wstring folder =
      win32::Widen(slash == std::string::npos ? std::string() : native.substr(0, slash));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process{};
  // The full path goes in as lpApplicationName, so no search is made for the program; the command
  // line only supplies its arguments. The child runs in its own file's folder and is shown, and an
  // empty handle means it did not start.
  if (!::CreateProcessW(win32::Widen(native).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return {};
  }
  ::CloseHandle(process.hThread);
  return win32::UniqueHandle(process.hProcess);
}

}  // namespace brivak::platform
