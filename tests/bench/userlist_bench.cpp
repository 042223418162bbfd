// The options window's user table with a long user list: for each size, writes a list of N users
// into a scratch folder (the real file system) and times the user-list read alone and the table's
// whole load (read + rows), the best of three rounds each. Prints one line per size with
// milliseconds, and the load time per user, which stays flat when the load is linear.
//
// Usage: userlist_bench [N ...]   (default: 200 1000 2000 4000)
// Runs on any Qt platform; scripts/bench.sh uses the offscreen one.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Hash.h"
#include "common/UserList.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "platform/linux/LinuxFileSystem.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/ui/dialogs/TfrmOptions.h"

namespace {

using namespace brivak;
using Clock = std::chrono::steady_clock;

class QuietLog : public LogSink {
 public:
  void WriteLog(std::string_view) override {}
  void Mem(std::string_view) override {}
  void LastMem(std::string_view) override {}
  void Debug(std::string_view) override {}
};

double Ms(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

template <typename F>
double Best(int rounds, F&& f) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, Ms(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {200, 1000, 2000, 4000};

  char folderName[] = "/tmp/brivak-userlist-XXXXXX";
  if (mkdtemp(folderName) == nullptr) {
    std::perror("userlist_bench: mkdtemp");
    return 1;
  }
  const std::string folder = std::string(folderName) + "/";
  platform::LinuxFileSystem files;
  platform::MemoryRegistryStore registry;
  QuietLog log;
  core::TBrivakSettings settings{core::SettingsContext{registry, files, log, folder + "bin/",
                                                       folder + "data/", "127.0.0.1", "/nonexistent"}};
  settings.Load();
  settings.Security.MultiUser = true;

  std::printf("%8s %12s %12s %16s\n", "users", "read ms", "table ms", "table us/user");
  for (const int n : sizes) {
    UserList users(files, folder + "userlist-" + std::to_string(n) + ".dat");
    std::vector<UserRow> rows;
    const std::string hash = Hash("password");
    for (int i = 0; i < n; ++i)
      rows.push_back({"user" + std::to_string(i), hash, i % 7 == 0 ? "Admin" : "Unlock"});
    users.SaveUserList(rows);

    const double read = Best(3, [&] { (void)users.LoadUserList(log); });
    ui::OptionsPorts ports{
        settings, users, log, folder + "bin/", folder + "data/", "127.0.0.1", "bench", {}, {}, {}, {}, {}};
    ui::TfrmOptions dialog(std::move(ports));
    dialog.SettingsToControls();
    const double table = Best(3, [&] { dialog.LoadUserList(); });
    std::printf("%8d %12.1f %12.1f %16.2f\n", n, read, table, table * 1000.0 / n);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
