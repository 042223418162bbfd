// A stand-in browser for the Wine tests of brivakmanager.exe: appends each of its arguments after
// the first to the file the first names, one per line, and ends.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* file = std::fopen(argv[1], "ab");
  if (file == nullptr) return 1;
  for (int i = 2; i < argc; ++i) std::fprintf(file, "%s\n", argv[i]);
  return std::fclose(file) == 0 ? 0 : 1;
}
