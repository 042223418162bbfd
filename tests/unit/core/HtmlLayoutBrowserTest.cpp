// The layout browser's decisions over a scripted engine: the copy it loads, when the page shows,
// the failures that give way to the SLF layout, the unlock form answered in process.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <utility>

#include "platform/fake/MemoryFileSystem.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "platform/fake/RecordingProcesses.h"
#include "proj/core/layout/HtmlLayoutBrowser.h"
#include "proj/core/layout/LayoutNavigation.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak::core {
namespace {

constexpr const char* kLayout = "/data/layouts/html/page.html";
constexpr const char* kCopy = "/data/layouts/html/~page.html";

// An engine that records what it is asked and runs its timers when the test says.
class ScriptedView : public BrowserView {
 public:
  BrowserViewEvents* events = nullptr;
  bool engine = true;
  std::vector<std::string> loads;
  bool revealed = false;
  int conceals = 0;
  std::vector<std::pair<int, std::function<void()>>> timers;

  void SetEvents(BrowserViewEvents* e) override { events = e; }
  bool StartEngine() override { return engine; }
  void Load(const std::string& url) override { loads.push_back(url); }
  std::vector<std::string> scripts;  // every script run in the page, in order
  void Reveal() override { revealed = true; }
  void Conceal() override {
    revealed = false;
    ++conceals;
  }
  void RunScript(const std::string& script, std::function<void(bool)> done) override {
    scripts.push_back(script);
    if (done) done(true);
  }
  void FocusPage() override {}
  std::string CurrentUrl() const override { return loads.empty() ? "" : loads.back(); }
  void After(int ms, std::function<void()> task) override { timers.emplace_back(ms, std::move(task)); }
  // Runs the timers due within `ms` that were started before this call (one turn of the loop).
  void RunTimers(int ms) {
    const std::size_t started = timers.size();
    for (std::size_t i = 0; i < started; ++i) {
      if (timers[i].first <= ms && timers[i].second) std::exchange(timers[i].second, nullptr)();
    }
  }
};

class Session : public LayoutBrowserEvents {
 public:
  std::vector<std::string> failures, words, pluginErrors;
  int rightClicks = 0, leaving = 0;
  bool authorize = false;
  HtmlPageFacts PageFacts() override { return {"<script>x</script>", 2, "Locked", 5}; }
  void OnHtmlLayoutFailed(const std::string& why) override { failures.push_back(why); }
  void PostPageCommand(const std::string& word) override { words.push_back(word); }
  void OnBrowserRightClick() override { ++rightClicks; }
  void OnLeavingLayout() override { ++leaving; }
  void OnPluginError(const std::string& caption) override { pluginErrors.push_back(caption); }
  bool Authorize(const std::string&, int) override { return authorize; }
};

class HtmlLayoutBrowserTest : public ::testing::Test {
 protected:
  HtmlLayoutBrowserTest() {
    files_.CreateFolders("/data/layouts/html");
    files_.Put(kLayout, "<meta charset=utf-8><p>%awaymessage% %MESSAGECOUNT% %BrivakStatus%</p>");
    settings_.General.LayoutFile = kLayout;
    auto view = std::make_unique<ScriptedView>();
    view_ = view.get();
    browser_ = std::make_unique<HtmlLayoutBrowser>(
        std::move(view), HtmlBrowserPorts{files_, log_, settings_, [] { return HtmlTagValues{}; },
                                          [this](const std::string& target) {
                                            targets_.push_back(target);
                                            return reply_;
                                          },
                                          8777});
    browser_->SetEvents(&session_);
  }

  platform::MemoryFileSystem files_;
  platform::MemoryRegistryStore registry_;
  test::RecordingLogSink log_;
  TBrivakSettings settings_{
      SettingsContext{registry_, files_, log_, "/app/", "/data/", "127.0.0.1", "/usr/lib"}};
  Session session_;
  ScriptedView* view_ = nullptr;
  std::vector<std::string> targets_;
  HttpReply reply_;
  std::unique_ptr<HtmlLayoutBrowser> browser_;
};

TEST_F(HtmlLayoutBrowserTest, TheCopyIsLoadedAndShownOnlyOnceItHasLoaded) {
  ASSERT_TRUE(browser_->ApplyHtmlLayout(kLayout));
  ASSERT_EQ(view_->loads, std::vector<std::string>{FileUrl(kCopy)});
  EXPECT_EQ(*files_.ReadFile(kCopy),
            "<meta charset=utf-8><p>&lt;script&gt;x&lt;/script&gt; 2 Messages Locked</p>");
  EXPECT_EQ(browser_->FilesToDelete(), std::vector<std::string>{kCopy});
  // Its own load is not substituted a second time.
  EXPECT_TRUE(view_->events->BeforeNavigate(FileUrl(kCopy)));
  EXPECT_FALSE(view_->revealed) << "black until the page has loaded";
  view_->events->OnLoadFinished(true, FileUrl(kCopy));
  EXPECT_TRUE(view_->revealed);
  view_->RunTimers(kPageLoadDeadlineMs);
  EXPECT_TRUE(session_.failures.empty()) << "a page that came in time is kept";
  // A reload of the page (F5 inside it, a link to itself) substitutes again.
  files_.Put(kCopy, "stale");
  EXPECT_TRUE(view_->events->BeforeNavigate(FileUrl(kCopy)));
  EXPECT_NE(*files_.ReadFile(kCopy), "stale");
  // A link to the layout itself loads the fresh copy instead.
  EXPECT_FALSE(view_->events->BeforeNavigate(FileUrl(kLayout)));
  view_->RunTimers(0);
  EXPECT_EQ(view_->loads.back(), FileUrl(kCopy));

  browser_->DeleteTemporaryFiles();
  EXPECT_FALSE(files_.IsFile(kCopy));
}

TEST_F(HtmlLayoutBrowserTest, FailuresGiveWayToTheFallbackOnce) {
  view_->engine = false;
  EXPECT_FALSE(browser_->ApplyHtmlLayout(kLayout)) << "no engine: the session falls back at once";
  EXPECT_FALSE(browser_->Showing());
  view_->engine = true;

  struct Case {
    const char* name;
    std::function<void()> fault;
  };
  const Case cases[] = {
      {"no page within the deadline", [this] { view_->RunTimers(kPageLoadDeadlineMs); }},
      {"the page cannot load", [this] { view_->events->OnLoadFinished(false, FileUrl(kCopy)); }},
      {"the render process ended", [this] { view_->events->OnRenderProcessGone("killed, code 9"); }},
  };
  for (const Case& c : cases) {
    session_.failures.clear();
    view_->timers.clear();
    ASSERT_TRUE(browser_->ApplyHtmlLayout(kLayout));
    if (std::string(c.name) == "the render process ended")
      view_->events->OnLoadFinished(true, FileUrl(kCopy));
    c.fault();
    EXPECT_FALSE(browser_->Showing()) << c.name;
    EXPECT_FALSE(view_->revealed) << c.name;
    EXPECT_TRUE(session_.failures.empty()) << c.name << ": the session hears of it on the next turn";
    view_->RunTimers(0);
    ASSERT_EQ(session_.failures.size(), 1u) << c.name;
    view_->events->OnRenderProcessGone("again");
    view_->RunTimers(kPageLoadDeadlineMs);
    EXPECT_EQ(session_.failures.size(), 1u) << c.name << ": once";
  }
  EXPECT_EQ(session_.failures.back(), "the render process ended: killed, code 9");
}

TEST_F(HtmlLayoutBrowserTest, TheUnlockFormIsAnsweredInProcessAndPasswordsGoNowhereElse) {
  ASSERT_TRUE(browser_->ApplyHtmlLayout(kLayout));
  view_->events->OnLoadFinished(true, FileUrl(kCopy));

  reply_.reason = "cant Shutdown, not authenticated";
  reply_.body = "<HTML>no</HTML>";
  reply_.delay = std::chrono::milliseconds(250);
  EXPECT_FALSE(view_->events->BeforeNavigate("http://127.0.0.1:8777/unlock?s_username=&s_password=bad"));
  EXPECT_EQ(targets_, std::vector<std::string>{"/unlock?s_username=&s_password=bad"});
  // The guess throttle's delay holds back the next try until it has passed.
  reply_.reason = "unlocking";
  reply_.body = "<HTML>200 unlocking</HTML>";
  reply_.delay = {};
  EXPECT_FALSE(view_->events->BeforeNavigate("http://127.0.0.1:8777/unlock?s_password=good"));
  EXPECT_EQ(targets_.size(), 1u);
  view_->RunTimers(250);
  ASSERT_EQ(targets_.size(), 2u);
  EXPECT_EQ(targets_.back(), "/unlock?s_password=good");
  view_->RunTimers(0);
  // The page stays while the lock ends (nothing is loaded in its place); its message place says so.
  EXPECT_EQ(view_->loads.size(), 1u);
  EXPECT_EQ(view_->scripts.back(), UnlockMessageScript(kUnlockingMessage, false));

  EXPECT_FALSE(view_->events->BeforeNavigate("http://evil.example/x?s_password=secret"));
  EXPECT_EQ(targets_.size(), 2u);
  const auto logged = log_.Channel("log");
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "Refused a form that sends the password to http://evil.example/x");
  for (const std::string& line : log_.Calls()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(HtmlLayoutBrowserTest, PageCommandsContextMenusAndBrowsing) {
  ASSERT_TRUE(browser_->ApplyHtmlLayout(kLayout));
  EXPECT_FALSE(view_->events->BeforeNavigate("http://127.0.0.1:8777/leavemessage"));
  EXPECT_EQ(session_.words, std::vector<std::string>{"leavemessage"});
  EXPECT_EQ(log_.Channel("mem").back(), "Request to leave message from HTML page");
  EXPECT_EQ(session_.leaving, 1) << "the page's plug-ins are unloaded";
  EXPECT_TRUE(view_->events->BeforeNavigate("https://example.org/"));
  EXPECT_EQ(session_.leaving, 2);

  view_->events->OnContextMenu();
  EXPECT_EQ(session_.rightClicks, 1);

  EXPECT_FALSE(browser_->AuthorizeBrowsing()) << "Ctrl+G needs the administrator";
  session_.authorize = true;
  EXPECT_TRUE(browser_->AuthorizeBrowsing());
}

// The "-goto" address of a lock's start replaces the layout's page before it painted.
TEST_F(HtmlLayoutBrowserTest, AnAddressGivenBeforeThePagePaintedIsTheFirstPage) {
  constexpr const char* kAddress = "http://127.0.0.1:8080/lock.html";
  struct Case {
    const char* name;
    std::function<void()> engine;  // what the engine reports after the two loads
    bool shown;
  };
  const Case cases[] = {
      {"the address loads after the layout's cancelled load",
       [this] {
         view_->events->OnLoadFinished(false, kAddress);  // the copy's load, cancelled
         view_->events->OnLoadFinished(false, FileUrl(kCopy));
         view_->events->OnLoadFinished(true, kAddress);
       },
       true},
      {"the address never loads", [] {}, false},
  };
  for (const Case& c : cases) {
    session_.failures.clear();
    view_->timers.clear();
    view_->revealed = false;
    ASSERT_TRUE(browser_->ApplyHtmlLayout(kLayout));
    browser_->GoTo(kAddress);
    EXPECT_EQ(view_->loads.back(), kAddress) << c.name;
    c.engine();
    EXPECT_EQ(view_->revealed, c.shown) << c.name;
    view_->RunTimers(kPageLoadDeadlineMs);
    view_->RunTimers(0);
    EXPECT_EQ(browser_->Showing(), c.shown) << c.name;
    EXPECT_EQ(session_.failures, c.shown ? std::vector<std::string>{}
                                         : std::vector<std::string>{"the page did not load within 5 s"})
        << c.name;
  }
  // Once the page has painted, an address (Ctrl+G) is only loaded; a failed load of it keeps the lock.
  ASSERT_TRUE(browser_->ApplyHtmlLayout(kLayout));
  view_->events->OnLoadFinished(true, FileUrl(kCopy));
  browser_->GoTo(kAddress);
  view_->events->OnLoadFinished(false, kAddress);
  view_->RunTimers(kPageLoadDeadlineMs);
  view_->RunTimers(0);
  EXPECT_TRUE(browser_->Showing());
  EXPECT_TRUE(view_->revealed);
}

TEST_F(HtmlLayoutBrowserTest, ACopyThatCannotBeWrittenShowsTheLayoutItself) {
  files_.SetReadOnly("/data/layouts/html");
  ASSERT_TRUE(browser_->ApplyHtmlLayout(kLayout));
  EXPECT_EQ(view_->loads, std::vector<std::string>{FileUrl(kLayout)});
  EXPECT_FALSE(log_.Channel("log").empty());
}

TEST_F(HtmlLayoutBrowserTest, ThePagesPluginsStartAtEachSubstitutionUnlessTheyRun) {
  platform::RecordingProcesses processes;
  platform::FakeClock clock;
  brivak::test::TempDir dir;
  const std::string folder = PluginFolder(dir.Folder());
  std::filesystem::create_directories(folder);
  brivak::test::WriteAll(folder + "clock", "#!/bin/sh\n");
  std::filesystem::permissions(folder + "clock", std::filesystem::perms::owner_all);
  Plugins plugins(PluginPorts{processes, clock, log_, folder, {}, {}, {}});
  HtmlBrowserPorts ports{files_, log_, settings_, [] { return HtmlTagValues{}; }, {}, 8777};
  ports.plugins = &plugins;
  HtmlLayoutBrowser browser(std::make_unique<ScriptedView>(), std::move(ports));
  browser.SetEvents(&session_);
  files_.Put(kLayout,
             "<p>x</p><!--brivakplugin clock 10 10 200 200--><!--BRIVAKPLUGIN nowhere 1-->"
             "<!--BRIVAKPLUGIN clock 1 2 3 4-->");
  ASSERT_TRUE(browser.ApplyHtmlLayout(kLayout));
  EXPECT_EQ(plugins.LoadedPlugins(), std::vector<std::string>{folder + "clock"});
  ASSERT_EQ(processes.Calls().size(), 1u) << "declared twice, started once";
  EXPECT_EQ(processes.Calls()[0].argv,
            (std::vector<std::string>{folder + "clock", "BRIVAK_START_PLUGIN", "10", "10", "200", "200"}));
  // The one that is not there shows its red box; the page still loads.
  EXPECT_EQ(session_.pluginErrors, std::vector<std::string>{"Plugin Error #2"});
  EXPECT_EQ(log_.Channel("log"), std::vector<std::string>{"Plug-in " + folder +
                                                          "nowhere not started: no such file in the plug-in "
                                                          "folder (Plugin Error #2)"});
  // A navigation away stopped it; the next substitution starts it again. A page whose plug-ins all
  // start hides the box.
  plugins.UnloadPlugins();
  files_.Put(kLayout, "<p>x</p><!--brivakplugin clock 10 10 200 200-->");
  browser.ReloadHtmlLayout();
  EXPECT_EQ(plugins.LoadedPlugins(), std::vector<std::string>{folder + "clock"});
  EXPECT_EQ(session_.pluginErrors, (std::vector<std::string>{"Plugin Error #2", ""}));
  browser.SetEvents(nullptr);
}

}  // namespace
}  // namespace brivak::core
