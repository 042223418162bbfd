// The cost of the lock screen's one-second status tick: the lock session of the real lock screen
// window (TfrmMain) with the shipped SLF layout, the system panel shown and the layout file watched,
// reading this machine's /proc and /sys through LinuxSystemInfo. Each round times the tick itself
// and the repaint of the bar it changed; the rounds are paced, as the real tick is, so that every
// one reads fresh figures. Prints the median, the 90th percentile and the worst in milliseconds.
//
// Usage: status_tick_bench [--rounds N] [--pace-ms M]   (defaults: 300 rounds, 20 ms apart)
// Runs on any Qt platform; scripts/bench.sh uses the offscreen one.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/Hash.h"
#include "common/UserList.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "platform/linux/LinuxClock.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/core/logs/Diagnostics.h"
#include "proj/core/lock/LockSession.h"
#include "proj/core/remote/RemoteEvents.h"
#include "proj/ui/lockscreen/BrivakBar.h"
#include "proj/ui/lockscreen/TfrmMain.h"
#include "unit/core/LockTestFakes.h"

namespace {

using namespace brivak;

class NoDatagrams : public core::DatagramPort {
 public:
  void SendDatagram(const std::string&, const std::string&) override {}
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

int Run(int rounds, int paceMs) {
  namespace fs = std::filesystem;
  char folderName[] = "/tmp/brivak-tick-XXXXXX";
  if (mkdtemp(folderName) == nullptr) {
    std::perror("status_tick_bench: mkdtemp");
    return 1;
  }
  const std::string folder = std::string(folderName) + "/";
  fs::create_directories(folder + "Logs");
  fs::copy(fs::path(BRIVAK_SOURCE_DIR) / "layouts", folder + "layouts", fs::copy_options::recursive);

  platform::LinuxClock clock;
  platform::LinuxFileSystem disk;
  platform::LinuxSystemInfo system;
  platform::MemoryRegistryStore registry;
  core::Diagnostics diagnostics(clock, disk, folder);
  core::TBrivakSettings settings(
      core::SettingsContext{registry, disk, diagnostics, folder, folder, "127.0.0.1", "/usr"});
  settings.Load();
  settings.Security.passwordHash = Hash("bench");
  settings.General.LayoutMode = 0;
  settings.General.LayoutFile = folder + "layouts/slf/simple.ini";
  settings.General.showSysInfoPanel = true;
  settings.Advanced.ScanForLayoutFileChanges = true;
  UserList users(disk, folder + "userlist.dat");
  NoDatagrams datagrams;
  core::EventReporter reporter(diagnostics, datagrams);

  {
    ui::LockWindowPorts ports{diagnostics, clock, nullptr,
                              ui::PasswordContext{settings, users, diagnostics, reporter}, folder};
    ports.layoutCaptionTags = {{"%COMPUTERNAME%", system.HostName()}};
    ui::TfrmMain window(std::move(ports));
    core::test::Journal journal;
    core::test::RecordingLockHost host(journal);
    core::LockSessionValues values;
    values.startMethod = "Bench";
    values.appData = folder;
    values.noprompt = true;
    core::LockSession session(
        core::LockSessionPorts{window, window, window, settings, users, diagnostics, clock, host, &system},
        values);
    if (!session.FormCreate()) {
      std::fprintf(stderr, "status_tick_bench: the lock did not start\n");
      return 1;
    }
    session.Startup();
    QApplication::processEvents();
    session.OnStatusTick();  // the first tick records the layout's stamp and the first processor sample
    window.Bar().repaint();

    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
      const auto start = std::chrono::steady_clock::now();
      session.OnStatusTick();
      window.Bar().repaint();
      const auto end = std::chrono::steady_clock::now();
      ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      QApplication::processEvents();  // outside the timing: what the tick posted
    }
    std::printf(
        "status tick (panel, auto-minimise check, layout stamp, bar repaint) over %d rounds: "
        "median %.3f ms, p90 %.3f ms, worst %.3f ms\n",
        rounds, Percentile(ms, 0.5), Percentile(ms, 0.9), *std::max_element(ms.begin(), ms.end()));
    session.ShutDown();
  }
  std::error_code ec;
  fs::remove_all(folderName, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 300;
  int paceMs = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rounds")
      rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--pace-ms")
      paceMs = std::max(0, std::atoi(argv[i + 1]));
  }
  QApplication app(argc, argv);
  return Run(rounds, paceMs);
}
