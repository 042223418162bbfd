#include "platform/win32/Win32Processes.h"

#include "platform/win32/WinText.h"

namespace brivak::platform {
namespace {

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

bool Win32Processes::Start(const std::vector<std::string>& argv, const std::string& workingDir) {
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

}  // namespace brivak::platform
