// A screen saver for the Wine tests: appends its arguments, joined by blanks, as one line to the
// file beside it named as it is with ".log" for ".scr" ("recordsaver.log"), and ends. Its
// description (string resource 1) is "Recording Screen Saver".
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  char self[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  std::string log(self, n);
  const std::size_t dot = log.find_last_of('.');
  log = (dot == std::string::npos ? log : log.substr(0, dot)) + ".log";
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  std::FILE* file = std::fopen(log.c_str(), "ab");
  if (file == nullptr) return 1;
  std::fprintf(file, "%s\n", line.c_str());
  return std::fclose(file) == 0 ? 0 : 1;
}
