#include "proj/ui/QtLockScreenFactory.h"

#include <QInputDialog>
#include <QTimer>
#include <cstdlib>

#include "proj/core/HtmlLayoutBrowser.h"
#include "proj/ui/AdministrationWindows.h"
#include "proj/ui/MiniBrowser.h"
#include "proj/ui/QtBrowserView.h"
#include "proj/ui/TfrmMain.h"

namespace brivak::ui {

PromptServices::PromptServices(app::TrayController& tray) : tray_(tray) {}
PromptServices::~PromptServices() = default;

PasswordContext PromptServices::Context() {
  app::TrayController* tray = &tray_;
  return PasswordContext{
      tray_.Settings(), tray_.EditableUsers(), tray_.Log(), tray_.Reporter(), tray_.Values().INI_MODE,
      [tray] { return tray->Clock().MonotonicMs(); },
      // The network threads read the settings: the hash is stored under the
      // controller's lock.
      [tray](const std::string& hash, bool iniForm) { tray->StorePasswordHash(hash, iniForm); },
      [tray] { tray->ExitBrivak(); },
      [tray] {
        if (tray->LockScreenExists()) return false;
        std::_Exit(0);  // at once: no close sequence, nothing saved
      }};
}

PromptServices& QtLockScreenFactory::Prompts(app::TrayController& tray) {
  if (!prompts_) prompts_ = std::make_unique<PromptServices>(tray);
  return *prompts_;
}

QtLockScreenFactory::~QtLockScreenFactory() = default;

namespace {

// An input box of the lock screen titled "Brivak"; the text entered, empty on Cancel.
QString AskText(TfrmMain& window, const QString& prompt, const QString& text) {
  QInputDialog box(&window);
  box.setWindowTitle(QStringLiteral("Brivak"));
  box.setLabelText(prompt);
  box.setTextValue(text);
  return window.RunDialog(box) == QDialog::Accepted ? box.textValue() : QString();
}

}  // namespace

std::unique_ptr<core::LayoutBrowser> QtLockScreenFactory::CreateLayoutBrowser(app::TrayController& tray,
                                                                              core::LockShell& shell) {
  auto* window = dynamic_cast<TfrmMain*>(&shell);
  if (window == nullptr) return nullptr;
  auto view = std::make_unique<QtBrowserView>(*window, engine_, tray.Log());
  QtBrowserView* keys = view.get();
  app::TrayController* controller = &tray;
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
  // Ctrl+B shows the page's address, Ctrl+G loads another one; the dialogs open after the key.
  keys->SetPageKeys([b, window, keys](int key, bool ctrl) {
    if (!ctrl || (key != Qt::Key_B && key != Qt::Key_G)) return false;
    QTimer::singleShot(0, keys, [b, window, key] {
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
  LockWindowPorts ports{tray.Log(), tray.Clock(), guard_, Prompts(tray).Context(), tray.Values().appData, {}, {}, {}, {},
                        front_, &tray.Log().TrayConsole(), tray.Values().appPath, {}, {}};
  ports.layoutCaptionTags = {{"%COMPUTERNAME%", tray.Values().theLocalHost},
                             {"%WINUSERNAME%", tray.Values().WinUsername}};
  if (app::ScreenSaverControl* savers = tray.ScreenSavers()) {
    ports.screenSavers = [savers] { return savers->MenuEntries(); };
    ports.runScreenSaver = [savers](const std::string& path) { savers->screensaverClick(path); };
  }
  ports.plugins = tray.Plugins();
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
    controller->RequestCommand({word, {}, {}});
  };
  if (tray.HttpPort() != 0) ports.httpPort = tray.HttpPort();
  auto window = std::make_unique<TfrmMain>(std::move(ports));
  // The bar's mini-browser shows the data folder's page, in the layout engine's profile.
  if (BrowserEngineAvailable()) {
    if (!engine_) engine_ = std::make_unique<LayoutEngine>();
    auto* mini = new MiniBrowser(engine_->Profile());
    window->SetMiniBrowser(mini);
    mini->Open(tray.Values().appData + "minibrowser.html");
  }
  return window;
}

}  // namespace brivak::ui
