/*
 * Turns argument lists into Windows command lines and starts programs with CreateProcessW in three
 * ways. Start lets go of the child at once. Spawn keeps its process handle in a mutex-guarded map
 * keyed by process id, so that Running and End can ask about it or terminate it.
 * StartSharingOutput limits inheritance to copies of standard output and error and hands the
 * handle to the caller. IsInstalled searches PATH without starting anything. The destructor closes
 * every handle still in the map without ending those children.
 */
#include "platform/win32/Win32Processes.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

// Quotes only when needed: a non-empty argument with no whitespace or double quote comes back as
// it is. Backslashes are counted rather than copied, because their number depends on what follows
// them: for a\"b (a, one backslash, a quote, b) the result is "a\\\"b", where the one backslash is
// doubled and a third escapes the quote.
std::string QuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');  // the backslashes doubled, then one for the quote
    } else {
      // Backslashes that are not followed by a quote are literal, so they are written back just as
      // they were counted.
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');  // before the closing quote
  quoted += '"';
  return quoted;
}

}  // namespace

// Joins the arguments with single spaces. argv[0] gets bare double quotes when it is empty or
// holds a space or tab; every later argument goes through QuoteArgument.
std::string QuoteCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line += ' ';
    if (i == 0) {
      // The program name is split by quotes alone (no backslash rules).
      const bool plain = !argv[0].empty() && argv[0].find_first_of(" \t") == std::string::npos;
      line += plain ? argv[0] : "\"" + argv[0] + "\"";
    } else {
      line += QuoteArgument(argv[i]);
    }
  }
  return line;
}

// The mutex guards children for Spawn, Running and End. Keeping it behind a pointer keeps the
// mutex and the map out of the header.
struct Win32Processes::State {
  mutable std::mutex mutex;
  std::map<ChildId, HANDLE> children;  // spawned and not yet seen ended
};

Win32Processes::Win32Processes() : state_(std::make_unique<State>()) {}

// Closes the handles of children still listed without terminating them, so those children keep
// running on their own.
Win32Processes::~Win32Processes() {
  for (const auto& [id, handle] : state_->children) ::CloseHandle(handle);
}

namespace {

// This program's environment with `extra` ("NAME=value") added, as a UTF-16 block ending in two
// NULs; an extra entry replaces one of the same name (names compared without regard to case).
std::wstring EnvironmentBlock(const std::vector<std::string>& extra) {
  std::vector<std::wstring> entries;
  if (wchar_t* own = ::GetEnvironmentStringsW()) {
    // The system block is a run of NUL-terminated strings ended by an empty one. Each string is
    // copied before the block is freed.
    for (const wchar_t* p = own; *p != L'\0'; p += std::wcslen(p) + 1) entries.emplace_back(p);
    ::FreeEnvironmentStringsW(own);
  }
  const auto nameOf = [](const std::wstring& entry) {
    // The name ends at the first '=' after position 0, so an entry whose name itself starts with
    // '=' keeps it. An entry without '=' is its own name, and names are upper-cased so comparison
    // ignores case.
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
  };
  for (const std::string& e : extra) {
    const std::wstring wide = win32::Widen(e);
    // Each extra entry removes every entry of its name already present, an earlier extra included.
    // With PATH=a in the environment and the extra Path=b, the block holds only Path=b, placed at
    // the end.
    std::erase_if(entries, [&](const std::wstring& entry) { return nameOf(entry) == nameOf(wide); });
    entries.push_back(wide);
  }
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  // This extra NUL after the last entry's own NUL ends the block.
  block += L'\0';
  return block;
}

}  // namespace

Processes::ChildId Win32Processes::Spawn(const std::vector<std::string>& argv, const std::string& workingDir,
                                         const std::vector<std::string>& environment) {
  // 0 means nothing was started. Any other value is the process id, and the process handle is
  // stored under it.
  if (argv.empty() || argv[0].empty()) return 0;
  std::wstring commandLine = win32::Widen(QuoteCommandLine(argv));
  const std::wstring folder = win32::Widen(win32::NativePath(workingDir));
  std::wstring block = EnvironmentBlock(environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CREATE_UNICODE_ENVIRONMENT is needed because the block is UTF-16. No handles are inherited. An
  // empty workingDir passes null, so the child takes this process's current folder.
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        block.data(), workingDir.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return 0;
  }
  ::CloseHandle(process.hThread);
  // Only the process handle is kept, for Running and End; the thread handle is closed just before.
  const ChildId id = static_cast<ChildId>(process.dwProcessId);
  std::lock_guard lock(state_->mutex);
  state_->children[id] = process.hProcess;
  return id;
}

// The handle kept open holds the process id: it cannot be reused while the child is listed.
bool Win32Processes::Running(ChildId child) const {
  std::lock_guard lock(state_->mutex);
  const auto it = state_->children.find(child);
  // A zero-length wait that times out means the process has not ended. An unknown id, an ended
  // process and a failed wait all read as not running.
  return it != state_->children.end() && ::WaitForSingleObject(it->second, 0) == WAIT_TIMEOUT;
}

void Win32Processes::End(ChildId child) {
  std::lock_guard lock(state_->mutex);
  const auto it = state_->children.find(child);
  if (it == state_->children.end()) return;
  // Only a child that is still running is terminated; an ended one just loses its handle and
  // entry. A second End for the same id returns at once.
  if (::WaitForSingleObject(it->second, 0) == WAIT_TIMEOUT) ::TerminateProcess(it->second, 1);
  ::CloseHandle(it->second);
  state_->children.erase(it);
}

bool Win32Processes::Start(const std::vector<std::string>& argv, const std::string& workingDir) {
  // Start keeps nothing: both handles are closed right after creation, so it needs no lock and its
  // child cannot be queried later.
  if (argv.empty() || argv[0].empty()) return false;
  std::wstring commandLine = win32::Widen(QuoteCommandLine(argv));  // CreateProcessW may write into it
  const std::wstring folder = win32::Widen(win32::NativePath(workingDir));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workingDir.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

bool Win32Processes::IsInstalled(std::string_view program) const {
  const char* path = std::getenv("PATH");
  // A missing PATH or an empty name answers false without any search.
  if (program.empty() || path == nullptr) return false;
  std::vector<std::string> extensions{""};
  // The empty extension is tried first. PATHEXT extensions are added only when the name has none:
  // for git with PATHEXT .COM;.EXE, each folder is tried for git, git.COM and git.EXE.
  if (std::filesystem::path(program).extension().empty()) {
    const char* pathext = std::getenv("PATHEXT");
    // When PATHEXT is unset, a fixed list of four extensions stands in for it.
    std::stringstream list{std::string(pathext != nullptr ? pathext : ".COM;.EXE;.BAT;.CMD")};
    for (std::string extension; std::getline(list, extension, ';');)
      if (!extension.empty()) extensions.push_back(extension);
  }
  std::stringstream folders{std::string(path)};
  for (std::string folder; std::getline(folders, folder, ';');) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + std::string(program);
    for (const std::string& extension : extensions) {
      // With the error_code overload, a folder that cannot be read counts as no match instead of
      // throwing.
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate + extension, ec)) return true;
    }
  }
  return false;
}

namespace {

// An inheritable copy of a standard handle (null when there is none).
HANDLE InheritableCopy(DWORD which) {
  HANDLE original = ::GetStdHandle(which);
  HANDLE copy = nullptr;
  if (original == nullptr || original == INVALID_HANDLE_VALUE) return nullptr;
  // The duplicate is made inheritable (TRUE), so the child can receive it while the original
  // standard handle stays as it was.
  if (!::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

}  // namespace

void* StartSharingOutput(const std::vector<std::string>& argv) {
  if (argv.empty()) return nullptr;
  std::wstring commandLine = win32::Widen(QuoteCommandLine(argv));
  win32::UniqueHandle out(InheritableCopy(STD_OUTPUT_HANDLE));
  win32::UniqueHandle err(InheritableCopy(STD_ERROR_HANDLE));
  std::vector<HANDLE> inherited;
  if (out.Valid()) inherited.push_back(out.Get());
  if (err.Valid()) inherited.push_back(err.Get());
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  // Without the list nothing is inherited at all (no output rather than every handle).
  const bool listed =
      !inherited.empty() && size > 0 && ::InitializeProcThreadAttributeList(attributes, 1, 0, &size);
  // The handle list limits inheritance to the copies of output and error. limited is true only
  // when the list was built and the attribute was set.
  const bool limited = listed && ::UpdateProcThreadAttribute(
                                     attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                     inherited.size() * sizeof(HANDLE), nullptr, nullptr);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  DWORD flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
  if (limited) {
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    // When only one of the two handles exists, it serves as both output and error.
    startup.StartupInfo.hStdOutput = out.Valid() ? out.Get() : err.Get();
    startup.StartupInfo.hStdError = err.Valid() ? err.Get() : out.Get();
    startup.lpAttributeList = attributes;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION started{};
  // Inheritance is switched on only together with the list, so if the list fails the child
  // inherits nothing and gets no standard handles of ours.
  const BOOL ok = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, limited ? TRUE : FALSE,
                                   flags, nullptr, nullptr, &startup.StartupInfo, &started);
  // The list is needed only during CreateProcessW and is deleted whether or not the process
  // started.
  if (listed) ::DeleteProcThreadAttributeList(attributes);
  if (!ok) return nullptr;
  ::CloseHandle(started.hThread);
  // The thread handle is closed; the process handle goes to the caller as void*, for the caller to
  // close.
  return started.hProcess;
}

}  // namespace brivak::platform
