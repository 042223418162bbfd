/*
 * Checks how plug-ins are resolved, started, stopped and reported. Names must stay inside the
 * plug-in folder, and HTML parameter strings are split into separate arguments. Start and stop
 * commands run through a recording process fake, with the lock window passed in the environment.
 * Refusals carry numbered errors that go to the day log once per load. Plug-ins still running
 * three seconds after their stop request are ended, and early exits with an error are reported.
 * The fixture gives Plugins a fake clock, processes and log, plus a scheduler that only records
 * delayed tasks, so each test runs those checks itself, in the order it needs.
 */
#include "proj/core/layout/Plugins.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

#include "platform/fake/FakeClock.h"
#include "platform/fake/RecordingProcesses.h"
#include "support/FileModes.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak::core {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class PluginsTest : public ::testing::Test {
 protected:
  // Two runnable plug-ins, a file without the execute bit and a subfolder give the tests their
  // success and failure cases.
  PluginsTest() {
    fs::create_directories(folder_);
    AddPlugin("clock");
    AddPlugin("weather");
    test::WriteAll(folder_ + "readme", "not a program");  // no execute bit
    fs::create_directories(folder_ + "sub");
  }

  void AddPlugin(const std::string& name) {
    test::WriteAll(folder_ + name, "#!/bin/sh\n");
    // owner_all includes the owner's execute bit, which is what makes a file a runnable plug-in
    // here.
    fs::permissions(folder_ + name, fs::perms::owner_all);
  }

  // Each call replaces the Plugins object. The window lambda reads window_ at spawn time, so
  // changing the field later affects later starts.
  Plugins& Make() {
    plugins_ = std::make_unique<Plugins>(
        PluginPorts{processes_,
                    clock_,
                    log_,
                    folder_,
                    [this] { return window_; },
                    [this](std::chrono::milliseconds delay, std::function<void()> task) {
                      scheduled_.emplace_back(delay, std::move(task));
                    },
                    {}});
    return *plugins_;
  }
  // Runs the scheduled checks.
  void RunScheduled() {
    // The tasks are moved out first and the moved-from vector cleared, so checks that a task
    // schedules while running wait for the next call.
    auto tasks = std::move(scheduled_);
    scheduled_.clear();
    for (auto& [delay, task] : tasks) task();
  }
  std::vector<Strings> Argvs() const {
    std::vector<Strings> out;
    for (const auto& call : processes_.Calls()) out.push_back(call.argv);
    return out;
  }

  test::TempDir dir_;
  std::string folder_ = PluginFolder(dir_.Folder());
  platform::FakeClock clock_;
  platform::RecordingProcesses processes_;
  test::RecordingLogSink log_;
  // A non-zero window is passed on to plug-ins; 0 means there is none.
  std::uint64_t window_ = 44040199;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled_;
  std::unique_ptr<Plugins> plugins_;
};

TEST(PluginNames, OnlyFilesOfThePluginFolderAreNamed) {
  struct Case {
    const char* name;
    bool accepted;
  };
  for (const Case& c : {Case{"clock", true}, Case{"clock.sh", true}, Case{"my clock", true},
                        Case{"a..b", false}, Case{"..", false}, Case{"../bin/sh", false},
                        Case{"/bin/sh", false}, Case{"sub/x", false}, Case{"", false}}) {
    // An accepted name is appended to the folder unchanged, spaces included.
    const auto path = PluginPath("/opt/brivak/Plugins/", c.name);
    EXPECT_EQ(path.has_value(), c.accepted) << c.name;
    if (path) EXPECT_EQ(*path, std::string("/opt/brivak/Plugins/") + c.name);
  }
  // The embedded NUL is passed through an explicit length and refused.
  EXPECT_FALSE(PluginPath("/p/", std::string_view("a\0b", 3)).has_value());
  EXPECT_EQ(PluginFolder("/opt/brivak/"), "/opt/brivak/Plugins/");
}

TEST(PluginNames, HtmlParametersBecomeSeparateArguments) {
  EXPECT_EQ(SplitPluginParameters("10 10 200 200"), (Strings{"10", "10", "200", "200"}));
  // Blanks and tabs separate arguments, and shell characters stay plain arguments because each
  // part is its own argv entry.
  EXPECT_EQ(SplitPluginParameters("  a\tb  ;rm -rf ~ "), (Strings{"a", "b", ";rm", "-rf", "~"}));
  EXPECT_TRUE(SplitPluginParameters("   ").empty());
  EXPECT_EQ(PluginStartArgv("/p/clock", {"1", "2"}), (Strings{"/p/clock", "BRIVAK_START_PLUGIN", "1", "2"}));
  EXPECT_EQ(PluginStopArgv("/p/clock"), (Strings{"/p/clock", "BRIVAK_STOP_PLUGIN"}));
  EXPECT_EQ(LockWindowEntry(44040199), "BRIVAK_LOCK_WINDOW=44040199");
}

TEST_F(PluginsTest, StartAndStopRunTheFileWithTheirArgumentsAndTheLockWindow) {
  auto& plugins = Make();
  // The rectangle becomes four arguments in the order given.
  const PluginOutcome slf = plugins.StartInRect("clock", 10, 20, 200, 100);
  EXPECT_TRUE(slf.started);
  EXPECT_EQ(slf.error, 0);
  const PluginOutcome html = plugins.Start("weather", "  10 10 200 200 ");
  EXPECT_TRUE(html.started);
  EXPECT_EQ(plugins.LoadedPlugins(), (Strings{folder_ + "clock", folder_ + "weather"}));
  plugins.UnloadPlugins();
  EXPECT_TRUE(plugins.LoadedPlugins().empty());

  // Stops run in load order, after all the starts.
  EXPECT_EQ(Argvs(),
            (std::vector<Strings>{{folder_ + "clock", "BRIVAK_START_PLUGIN", "10", "20", "200", "100"},
                                  {folder_ + "weather", "BRIVAK_START_PLUGIN", "10", "10", "200", "200"},
                                  {folder_ + "clock", "BRIVAK_STOP_PLUGIN"},
                                  {folder_ + "weather", "BRIVAK_STOP_PLUGIN"}}));
  for (const auto& call : processes_.Calls()) {
    EXPECT_EQ(call.environment, Strings{"BRIVAK_LOCK_WINDOW=44040199"});
    // Every call runs in the plug-in folder and carries the lock-window variable.
    EXPECT_EQ(call.workingDir, folder_);
  }
  // Without a lock window the variable is not set at all.
  window_ = 0;
  plugins.Start("clock", "1");
  EXPECT_TRUE(processes_.Calls().back().environment.empty());
}

TEST_F(PluginsTest, RefusedNamesAndFilesThatCannotRunStartNothingAndSayWhy) {
  auto& plugins = Make();
  struct Case {
    const char* name;
    int error;
  };
  for (const Case& c : {Case{"../../bin/sh", kPluginErrorRefusedName},
                        Case{"/bin/sh", kPluginErrorRefusedName}, Case{"..", kPluginErrorRefusedName},
                        Case{"", kPluginErrorRefusedName}, Case{"missing", kPluginErrorNotFound},
                        Case{"readme", kPluginErrorNotExecutable}, Case{"sub", kPluginErrorNotExecutable}}) {
    // Where files have no execute bit, "readme" would be runnable, so that case is skipped.
    if (!test::kPosixFileModes && std::string(c.name) == "readme") continue;  // Windows has no execute bit
    // Both start forms must refuse the same way and report the same error.
    for (const PluginOutcome& outcome :
         {plugins.Start(c.name, "1 2"), plugins.StartInRect(c.name, 1, 2, 3, 4)}) {
      EXPECT_FALSE(outcome.started) << c.name;
      EXPECT_EQ(outcome.error, c.error) << c.name;
      EXPECT_EQ(outcome.ErrorCaption(), "Plugin Error #" + std::to_string(c.error)) << c.name;
      // Even a refused name is reported as folder plus name, exactly as given.
      EXPECT_EQ(outcome.path, folder_ + c.name);
    }
  }
  EXPECT_TRUE(processes_.Calls().empty());
  EXPECT_TRUE(plugins.LoadedPlugins().empty());
  // The line format is "Plug-in <path> not started: <reason> (Plugin Error #N)".
  const std::string refused = "Plug-in " + folder_ +
                              "../../bin/sh not started: a plug-in name may not be empty or "
                              "hold \"/\" or \"..\" (Plugin Error #3)";
  const Strings console = log_.Channel("mem");
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console.front(), refused);
  // The day log has each failure once, however often the layout tries again (a page's reloads).
  const Strings logged = log_.Channel("log");
  // The console gets every attempt (two per case), while the day log keeps each failure once.
  EXPECT_EQ(console.size(), 2 * logged.size());
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.front(), refused);
  EXPECT_EQ(logged.back(), "Plug-in " + folder_ +
                               "sub not started: the file may not be run (no execute "
                               "permission, or not a file) (Plugin Error #5)");

  // A file that the system cannot start is the same red box, and is not listed.
  processes_.SetResult(false);
  const PluginOutcome failed = plugins.Start("clock", "1");
  EXPECT_EQ(failed.error, kPluginErrorCannotStart);
  EXPECT_TRUE(plugins.LoadedPlugins().empty());
  EXPECT_EQ(log_.Channel("log").back(),
            "Plug-in " + folder_ + "clock not started: the system could not start it (Plugin Error #11)");
  // After the layout's plug-ins were unloaded (a new page, the next lock) it is written again.
  const std::size_t before = log_.Channel("log").size();
  plugins.Start("missing", "1");
  // "missing" was already logged during this load, so no new line is added.
  EXPECT_EQ(log_.Channel("log").size(), before);
  plugins.UnloadPlugins();
  plugins.Start("missing", "1");
  EXPECT_EQ(log_.Channel("log").size(), before + 1);
}

TEST_F(PluginsTest, AnHtmlDeclarationOfARunningPluginStartsNothingAnSlfSectionStartsAgain) {
  auto& plugins = Make();
  EXPECT_TRUE(plugins.Start("clock", "1 2").started);
  // An HTML start of a name that is already running reports alreadyRunning and is not a failure.
  const PluginOutcome again = plugins.Start("clock", "3 4");
  EXPECT_FALSE(again.started);
  EXPECT_TRUE(again.alreadyRunning);
  EXPECT_FALSE(again.Failed());
  // A name that only begins like a running one is another plug-in.
  AddPlugin("clockwork");
  EXPECT_TRUE(plugins.Start("clockwork", "1").started);
  EXPECT_TRUE(plugins.StartInRect("clock", 0, 0, 5, 5).started);
  // The rectangle start ran clock a second time, so it is listed twice and three processes were
  // spawned.
  EXPECT_EQ(plugins.LoadedPlugins(), (Strings{folder_ + "clock", folder_ + "clockwork", folder_ + "clock"}));
  EXPECT_EQ(processes_.Calls().size(), 3u);
  // After the unload a page reload starts it again.
  plugins.UnloadPlugins();
  EXPECT_TRUE(plugins.Start("clock", "1 2").started);
}

TEST_F(PluginsTest, APluginStillRunningThreeSecondsAfterItsStopRequestIsEnded) {
  auto& plugins = Make();
  // This child is spawned straight through the fake, never through Plugins, so Plugins must leave
  // it alone.
  const auto obedient = processes_.Spawn({"x"}, "", {});  // a program of someone else: never ended
  plugins.Start("clock", "1");
  plugins.Start("weather", "1");
  const auto calls = processes_.Calls();
  // calls[0] is the unrelated child, so the plug-ins are at 1 and 2.
  const auto clock = calls[1].child;
  const auto weather = calls[2].child;
  // The start checks are dropped so that only the unload's deadline is left.
  scheduled_.clear();  // the start checks (below)
  plugins.UnloadPlugins();
  ASSERT_EQ(scheduled_.size(), 1u);
  // One task covers both stopping plug-ins, three seconds after the unload.
  EXPECT_EQ(scheduled_.front().first, std::chrono::milliseconds(3000));
  EXPECT_EQ(plugins.Stopping(), 2u);

  processes_.Finish(clock);  // it did as asked
  clock_.Advance(2999);
  // At 2999 ms nothing is ended yet; a new check is set for the remaining 1 ms.
  plugins.EndOverdue();  // an early check ends nothing and looks again when the time is up
  EXPECT_TRUE(processes_.Ended().empty());
  ASSERT_EQ(scheduled_.size(), 2u);
  EXPECT_EQ(scheduled_.back().first, std::chrono::milliseconds(1));
  clock_.Advance(1);
  RunScheduled();
  // Only weather is ended, because clock had already finished on its own.
  EXPECT_EQ(processes_.Ended(), (std::vector<platform::Processes::ChildId>{weather}));
  EXPECT_EQ(plugins.Stopping(), 0u);
  EXPECT_TRUE(processes_.Running(obedient));
  EXPECT_EQ(log_.Channel("mem").back(),
            "Plug-in " + folder_ + "weather still ran 3 s after its stop request: ended.");
}

// A plug-in that starts and ends with an error at once is named like one that cannot start; one
// that ends well, still runs, or was asked to stop is not.
TEST_F(PluginsTest, APluginThatEndsWithAnErrorWithinASecondOfItsStartIsReported) {
  auto& plugins = Make();
  AddPlugin("slides");
  struct Case {
    const char* name;
    std::function<void(platform::Processes::ChildId)> meanwhile;
    bool reported;
  };
  // Exit status 3 is reported, status 0 is not, and a plug-in still running is not.
  const Case cases[] = {
      {"clock", [this](auto child) { processes_.Finish(child, 3); }, true},
      {"weather", [this](auto child) { processes_.Finish(child, 0); }, false},
      {"slides", [](auto) {}, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(plugins.Start(c.name, "1").started);
    c.meanwhile(processes_.Calls().back().child);
  }
  ASSERT_EQ(scheduled_.size(), 3u);
  // Each start schedules one check after kPluginStartCheck.
  for (const auto& [delay, task] : scheduled_) EXPECT_EQ(delay, kPluginStartCheck);
  RunScheduled();
  const std::string line = "Plug-in " + folder_ + "clock ended within 1 s of its start with exit status 3";
  EXPECT_EQ(log_.Channel("log"), Strings{line});
  EXPECT_EQ(log_.Channel("mem").back(), line);

  // Asked to stop before the check: its end (whatever its status) is no failure.
  plugins.UnloadPlugins();
  ASSERT_TRUE(plugins.StartInRect("clock", 1, 2, 3, 4).started);
  const auto child = processes_.Calls().back().child;
  plugins.UnloadPlugins();
  processes_.Finish(child, 143);
  RunScheduled();
  EXPECT_EQ(log_.Channel("log"), Strings{line});
}

TEST_F(PluginsTest, TwoUnloadsKeepTheirOwnDeadlinesAndTheProgramsEndEndsTheRest) {
  auto& plugins = Make();
  // The child is recorded only if the start succeeded; 0 stands for none.
  const auto clock = plugins.Start("clock", "1").started ? processes_.Calls().back().child : 0;
  scheduled_.clear();  // the start check
  plugins.UnloadPlugins();
  clock_.Advance(2000);
  const auto weather = plugins.Start("weather", "1").started ? processes_.Calls().back().child : 0;
  // This drops weather's start check and leaves the two unload deadlines.
  scheduled_.erase(scheduled_.end() - 1);  // the start check
  plugins.UnloadPlugins();
  ASSERT_EQ(scheduled_.size(), 2u);
  // Now 3000 ms have passed since the first unload but only 1000 ms since the second.
  clock_.Advance(1000);
  scheduled_.front().second();  // the first check: only the first plug-in's time is up
  EXPECT_EQ(processes_.Ended(), (std::vector<platform::Processes::ChildId>{clock}));
  EXPECT_EQ(plugins.Stopping(), 1u);
  // The program ends before the second check: the rest is ended at once.
  plugins.EndStoppedNow();
  EXPECT_EQ(processes_.Ended(), (std::vector<platform::Processes::ChildId>{clock, weather}));
  EXPECT_EQ(plugins.Stopping(), 0u);
  // An unload with nothing loaded schedules nothing.
  scheduled_.clear();
  plugins.UnloadPlugins();
  EXPECT_TRUE(scheduled_.empty());
}

}  // namespace
}  // namespace brivak::core
