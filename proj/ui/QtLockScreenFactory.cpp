/*
 * Builds the lock window and its HTML layout browser for the tray controller. It lazily creates,
 * and then shares across the windows it builds, one PromptServices and one BrowserModule. Create
 * fills the window's ports by position, wires the administration entries through a pointer that
 * may be null, and gives the bar a mini-browser or an "unavailable" line depending on the engine.
 * CreateLayoutBrowser works only on a TfrmMain shell. It uses the engine's view, or NoEngineView
 * when the engine cannot load, and installs the Ctrl+B and Ctrl+G page keys.
 */
#include "proj/ui/QtLockScreenFactory.h"

#include <QInputDialog>
#include <cstdlib>

#include "proj/core/HtmlLayoutBrowser.h"
#include "proj/ui/AdministrationWindows.h"
#include "proj/ui/TfrmMain.h"

namespace brivak::ui {

PromptServices::PromptServices(app::TrayController& tray) : tray_(tray) {}
PromptServices::~PromptServices() = default;

PasswordContext PromptServices::Context() {
  app::TrayController* tray = &tray_;
  // Each callback captures the controller by raw pointer, so the controller must outlive the
  // returned context.
  return PasswordContext{
      tray_.Settings(), tray_.EditableUsers(), tray_.Log(), tray_.Reporter(), tray_.Values().INI_MODE,
      [tray] { return tray->Clock().MonotonicMs(); },
      // The network threads read the settings: the hash is stored under the
      // controller's lock.
      [tray](const std::string& hash, bool iniForm) { tray->StorePasswordHash(hash, iniForm); },
      [tray] { tray->ExitBrivak(); },
      [tray] {
        // Returns false while a lock screen exists. Otherwise the process ends with status 0, and
        // this callback never returns.
        if (tray->LockScreenExists()) return false;
        std::_Exit(0);  // at once: no close sequence, nothing saved
      }};
}

PromptServices& QtLockScreenFactory::Prompts(app::TrayController& tray) {
  // The object is built once with the first controller passed in. Later calls ignore their
  // argument and return the same object.
  if (!prompts_) prompts_ = std::make_unique<PromptServices>(tray);
  return *prompts_;
}

QtLockScreenFactory::~QtLockScreenFactory() = default;

namespace {

// The layout view of a run without the browser module: its engine cannot start, so an HTML layout
// falls back to SLF as it does when the engine's helper program is missing.
class NoEngineView final : public LayoutBrowserView {
 public:
  void SetEvents(core::BrowserViewEvents*) override {}
  bool StartEngine() override { return false; }
  void Load(const std::string&) override {}
  void ShowHtml(const std::string&) override {}
  void Reveal() override {}
  void Conceal() override {}
  void RunScript(const std::string&, std::function<void(bool)>) override {}
  void FocusPage() override {}
  std::string CurrentUrl() const override { return {}; }
  void After(int, std::function<void()>) override {}
  // The page-key handler is dropped and After never runs its task, so Ctrl+B and Ctrl+G do nothing
  // with this view.
  void SetPageKeys(std::function<bool(int, bool)>) override {}
};

// An input box of the lock screen titled "Brivak"; the text entered, empty on Cancel.
QString AskText(TfrmMain& window, const QString& prompt, const QString& text) {
  QInputDialog box(&window);
  box.setWindowTitle(QStringLiteral("Brivak"));
  box.setLabelText(prompt);
  box.setTextValue(text);
  // Cancel and an empty entry both give an empty string, so the callers treat them the same way.
  return window.RunDialog(box) == QDialog::Accepted ? box.textValue() : QString();
}

}  // namespace

std::unique_ptr<core::LayoutBrowser> QtLockScreenFactory::CreateLayoutBrowser(app::TrayController& tray,
                                                                              core::LockShell& shell) {
  auto* window = dynamic_cast<TfrmMain*>(&shell);
  // Any other shell gets no layout browser.
  if (window == nullptr) return nullptr;
  std::unique_ptr<LayoutBrowserView> view;
  if (BrowserEngine* engine = Engine(tray)) {
    view = engine->CreateLayoutView({*window,
                                     [window](QWidget* page, std::function<bool(const QKeyEvent&)> pageKeys) {
                                       // The engine places its page widget in the window together
                                       // with a key filter for that page.
                                       window->SetPageView(page, std::move(pageKeys));
                                     },
                                     tray.Log()});
  } else {
    view = std::make_unique<NoEngineView>();
  }
  // The raw pointer is taken before the view moves into the browser, which then owns it. The key
  // lambdas capture `b`, `window` and `keys` raw, so they depend on the browser and window staying
  // alive.
  LayoutBrowserView* keys = view.get();
  app::TrayController* controller = &tray;
  // The fields are filled by position, so their order must follow HtmlBrowserPorts.
  core::HtmlBrowserPorts ports{
      tray.Files(),
      tray.Log(),
      tray.Settings(),
      [controller] { return controller->HtmlTagBase(); },
      [controller](const std::string& target) { return controller->HandleLocalRequest(target); },
      tray.HttpPort()};
  ports.plugins = tray.Plugins();
  auto browser = std::make_unique<core::HtmlLayoutBrowser>(std::move(view), std::move(ports));
  core::HtmlLayoutBrowser* b = browser.get();
  // Ctrl+B shows the page's address, Ctrl+G loads another one; the dialogs open after the key
  // (unless the view is gone by then).
  keys->SetPageKeys([b, window, keys](int key, bool ctrl) {
    // Returning false passes the key on: Ctrl+B is taken, a plain B is not.
    if (!ctrl || (key != Qt::Key_B && key != Qt::Key_G)) return false;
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

std::unique_ptr<core::LockShell> QtLockScreenFactory::Create(app::TrayController& tray) {
  // The empty braces leave those fields at their defaults; several of them are filled below.
  LockWindowPorts ports{tray.Log(), tray.Clock(), guard_, Prompts(tray).Context(), tray.Values().appData, {}, {}, {}, {},
                        front_, &tray.Log().TrayConsole(), tray.Values().appPath, {}, {}};
  ports.layoutCaptionTags = {{"%COMPUTERNAME%", tray.Values().theLocalHost},
                             {"%WINUSERNAME%", tray.Values().WinUsername}};
  // The screen-saver menu entries are set only when the controller has screen savers.
  if (app::ScreenSaverControl* savers = tray.ScreenSavers()) {
    ports.screenSavers = [savers] { return savers->MenuEntries(); };
    ports.runScreenSaver = [savers](const std::string& path) { savers->screensaverClick(path); };
  }
  ports.plugins = tray.Plugins();
  // The pointer is copied now. When it is null, the four administration entries stay inert instead
  // of failing.
  AdministrationWindows* admin = administration_;
  ports.optionsDialog = [admin](QWidget* over) {
    if (admin) admin->OptionsDialog(over);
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
  app::TrayController* controller = &tray;
  ports.postPageCommand = [controller](const std::string& word) {
    // The page's word is sent as a command with its other two fields left empty.
    controller->RequestCommand({word, {}, {}});
  };
  // A port of 0 leaves the window's default httpPort in place.
  if (tray.HttpPort() != 0) ports.httpPort = tray.HttpPort();
  auto window = std::make_unique<TfrmMain>(std::move(ports));
  // The bar's mini-browser shows the data folder's page, in the layout engine's profile.
  BrowserEngine* engine = Engine(tray);
  // There are three cases: the engine cannot load, its helper cannot start, or the mini-browser is
  // created and opens the data folder's page.
  if (engine == nullptr) {
    window->SetMiniBrowserUnavailable(
        "The mini-browser is unavailable: the browser engine could not be loaded.");
  } else if (!engine->HelperAvailable()) {
    window->SetMiniBrowserUnavailable("The mini-browser is unavailable: the browser engine cannot start.");
  } else {
    MiniBrowser* mini = engine->CreateMiniBrowser();
    window->SetMiniBrowser(mini);
    mini->Open(tray.Values().appData + "minibrowser.html");
  }
  return window;
}

BrowserEngine* QtLockScreenFactory::Engine(app::TrayController& tray) {
  // The module is loaded only on the first call. A load failure is traced once, to the console and
  // to the log file, and every later call returns null without tracing again.
  if (!browser_) {
    browser_ = std::make_unique<BrowserModule>(tray.Values().appPath);
    if (browser_->Engine() == nullptr) {
      tray.Log().Mem("The browser engine cannot be loaded: " + browser_->Error());
      tray.Log().WriteLog("The browser engine cannot be loaded: " + browser_->Error());
    }
  }
  return browser_->Engine();
}

}  // namespace brivak::ui
