/*
 * Builds the Qt lock screen and its layout browser. Create assembles LockWindowPorts from the
 * shell context, wiring the administration dialogs and page commands through lambdas that hold raw
 * pointers. It then gives the window a mini-browser when the engine can run. CreateLayoutBrowser
 * needs the shell to be a TfrmMain, wraps an engine view (or a do-nothing view) in an
 * HtmlLayoutBrowser and binds Ctrl+B and Ctrl+G. Both share the one BrowserModule that Engine
 * makes on first use.
 */
#include "proj/ui/lockscreen/QtLockScreenFactory.h"

#include <QInputDialog>

#include "proj/app/ScreenSaverControl.h"
#include "proj/core/layout/HtmlLayoutBrowser.h"
#include "proj/ui/dialogs/AdministrationWindows.h"
#include "proj/ui/lockscreen/TfrmMain.h"

namespace brivak::ui {

QtLockScreenFactory::~QtLockScreenFactory() = default;

namespace {

// The layout view of a run without the browser module: its engine cannot start, so an HTML layout
// falls back to SLF as it does when the engine's helper program is missing.
class NoEngineView final : public LayoutBrowserView {
 public:
  void SetEvents(core::BrowserViewEvents*) override {}
  // Returning false here is what makes the layout give way to SLF; every other call does nothing
  // and CurrentUrl is empty.
  bool StartEngine() override { return false; }
  void Load(const std::string&) override {}
  void Reveal() override {}
  void Conceal() override {}
  void RunScript(const std::string&, std::function<void(bool)>) override {}
  void FocusPage() override {}
  std::string CurrentUrl() const override { return {}; }
  void After(int, std::function<void()>) override {}
  void SetPageKeys(std::function<bool(int, bool)>) override {}
};

// An input box of the lock screen titled "Brivak"; the text entered, empty on Cancel.
QString AskText(TfrmMain& window, const QString& prompt, const QString& text) {
  // Modal through the lock screen's RunDialog; Cancel and an accepted empty entry both give an
  // empty string, so callers cannot tell them apart.
  QInputDialog box(&window);
  box.setWindowTitle(QStringLiteral("Brivak"));
  box.setLabelText(prompt);
  box.setTextValue(text);
  return window.RunDialog(box) == QDialog::Accepted ? box.textValue() : QString();
}

}  // namespace

std::unique_ptr<core::LayoutBrowser> QtLockScreenFactory::CreateLayoutBrowser(const app::ShellContext& shell,
                                                                              core::LockShell& lockShell) {
  // Only a window made by Create can host the page; any other shell gets no layout browser at all.
  auto* window = dynamic_cast<TfrmMain*>(&lockShell);
  if (window == nullptr) return nullptr;
  std::unique_ptr<LayoutBrowserView> view;
  if (BrowserEngine* engine = Engine(shell)) {
    view = engine->CreateLayoutView({*window,
                                     [window](QWidget* page, std::function<bool(const QKeyEvent&)> pageKeys) {
                                       window->SetPageView(page, std::move(pageKeys));
                                     },
                                     shell.log});
  } else {
    view = std::make_unique<NoEngineView>();
  }
  // Kept raw before the view moves into the browser, which then owns it; the key lambda below
  // calls through this pointer.
  LayoutBrowserView* keys = view.get();
  core::HtmlBrowserPorts ports{shell.files,       shell.log,          shell.settings,
                               shell.htmlTagBase, shell.localRequest, shell.httpPort};
  ports.plugins = shell.plugins;
  auto browser = std::make_unique<core::HtmlLayoutBrowser>(std::move(view), std::move(ports));
  core::HtmlLayoutBrowser* b = browser.get();
  // Ctrl+B shows the page's address, Ctrl+G loads another one; the dialogs open after the key
  // (unless the view is gone by then).
  keys->SetPageKeys([b, window, keys](int key, bool ctrl) {
    if (!ctrl || (key != Qt::Key_B && key != Qt::Key_G)) return false;
    // A zero delay runs the dialog after the key handler has returned, not inside it.
    keys->After(0, [b, window, key] {
      if (key == Qt::Key_B) {
        AskText(*window, QStringLiteral("Current URL is:"), QString::fromStdString(b->CurrentUrl()));
      } else if (b->AuthorizeBrowsing()) {
        const QString url = AskText(*window, QStringLiteral("Enter URL to go to"), QString());
        if (!url.isEmpty()) b->GoTo(url.toStdString());
      }
    });
    return true;
  });
  return browser;
}

std::unique_ptr<core::LockShell> QtLockScreenFactory::Create(const app::ShellContext& shell) {
  // Positional initialisation: the empty braces leave those ports to be filled below or defaulted,
  // so the order must match LockWindowPorts.
  LockWindowPorts ports{
      shell.log, shell.clock, guard_, PromptContext(shell),     shell.values.appData, {}, {},
      {},        {},          front_, &shell.log.TrayConsole(), shell.values.appPath, {}};
  ports.layoutCaptionTags = {{"%COMPUTERNAME%", shell.values.theLocalHost},
                             {"%WINUSERNAME%", shell.values.WinUsername}};
  if (app::ScreenSaverControl* savers = shell.savers) {
    ports.screenSavers = [savers] { return savers->MenuEntries(); };
  }
  ports.plugins = shell.plugins;
  // Copied into locals so the lambdas capture the pointers themselves, not this factory.
  AdministrationWindows* admin = administration_;
  app::ScreenSaverControl* savers = shell.savers;
  ports.optionsDialog = [admin, savers](QWidget* over) {
    if (admin == nullptr) return;
    AdministrationWindows::OverLock lock;
    // The preview and save hooks are set only when the dialog opens over a TfrmMain; otherwise
    // OverLock stays empty.
    if (auto* lockScreen = qobject_cast<TfrmMain*>(over)) {
      lock.preview = [lockScreen](const std::string& path, bool html) {
        lockScreen->PreviewLayout(path, html);
      };
      lock.layoutSaved = [lockScreen] { lockScreen->LayoutSavedFromOptions(); };
      if (savers) {
        lock.previewSaver = [savers](const std::string& path, std::function<void()> ended) {
          savers->Preview(path, std::move(ended));
        };
      }
    }
    admin->OptionsDialog(over, std::move(lock));
  };
  ports.logViewer = [admin](QWidget* over) {
    if (admin) admin->LogViewer(over, 0);
  };
  ports.deployment = [admin](QWidget* over) {
    if (admin) admin->DeployFromLock(over);
  };
  ports.exportDialog = [admin](QWidget* over, const std::string& mountPoint) {
    if (admin) admin->ExportFromLock(over, mountPoint);
  };
  // Each page command is posted as the word alone, with the other two fields empty.
  ports.postPageCommand = [post = shell.postCommand](const std::string& word) { post({word, {}, {}}); };
  if (shell.httpPort != 0) ports.httpPort = shell.httpPort;
  auto window = std::make_unique<TfrmMain>(std::move(ports));
  // The bar's mini-browser shows the data folder's page, in the layout engine's profile.
  BrowserEngine* engine = Engine(shell);
  // Three outcomes: no module, a module whose helper cannot start, or a working mini-browser
  // opened on minibrowser.html in the data folder.
  if (engine == nullptr) {
    window->SetMiniBrowserUnavailable(
        "The mini-browser is unavailable: the browser engine could not be loaded.");
  } else if (!engine->HelperAvailable()) {
    window->SetMiniBrowserUnavailable("The mini-browser is unavailable: the browser engine cannot start.");
  } else {
    MiniBrowser* mini = engine->CreateMiniBrowser();
    window->SetMiniBrowser(mini);
    mini->Open(shell.values.appData + "minibrowser.html");
  }
  return window;
}

BrowserEngine* QtLockScreenFactory::Engine(const app::ShellContext& shell) {
  if (!browser_) {
    browser_ = std::make_unique<BrowserModule>(shell.values.appPath);
    // Logged only on the first call: browser_ is set from then on, and the module's own cache
    // keeps later Engine calls from loading again.
    if (browser_->Engine() == nullptr) {
      shell.log.Mem("The browser engine cannot be loaded: " + browser_->Error());
      shell.log.WriteLog("The browser engine cannot be loaded: " + browser_->Error());
    }
  }
  return browser_->Engine();
}

}  // namespace brivak::ui
