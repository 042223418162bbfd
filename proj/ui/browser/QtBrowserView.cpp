/*
 * Builds the shared engine and the per-lock view that borrows its page. LayoutEngine makes an
 * off-the-record profile and one LayoutPage. QtBrowserView::StartEngine gets that engine through
 * the `engine` callback, puts the page in a fresh LayoutWebView on the host window, and routes
 * navigations, load ends, render-process ends and context-menu requests to `events_`. Until
 * StartEngine succeeds, Load, Reveal, Conceal, RunScript, FocusPage and CurrentUrl do nothing or
 * return empty. The destructor detaches the view, blanks the page and deletes only the view, so
 * the next lock's view reuses the same page.
 */
#include "proj/ui/browser/QtBrowserView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "proj/ui/browser/GuardedPage.h"

namespace brivak::ui {

namespace {

// The layout browser's user agent, as layouts written for it expect.
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 6.0; en-US; rv:1.9.0.3) Gecko/2008092417 Firefox/3.0.3";

// A view without a context menu: each request counts as a right click.
class LayoutWebView final : public QWebEngineView {
 public:
  using QWebEngineView::QWebEngineView;
  // Set by StartEngine; while empty, a context-menu request is swallowed with nothing reported.
  std::function<void()> onContextMenu;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    // Accepting without calling the base class keeps QWebEngineView from opening its own menu.
    event->accept();
    if (onContextMenu) onContextMenu();
  }
};

// Gives the word for OnRenderProcessGone's text: CrashedTerminationStatus with exit code 11
// becomes "crashed, code 11".
const char* TerminationText(QWebEnginePage::RenderProcessTerminationStatus status) {
  switch (status) {
    case QWebEnginePage::NormalTerminationStatus:
      return "ended";
    case QWebEnginePage::AbnormalTerminationStatus:
      return "failed";
    case QWebEnginePage::CrashedTerminationStatus:
      return "crashed";
    case QWebEnginePage::KilledTerminationStatus:
      return "killed";
  }
  // Reached only for a status none of the cases match.
  return "ended";
}

}  // namespace

// The layout's page: every navigation, of the page and of its frames, is asked first.
class LayoutPage final : public GuardedPage {
 public:
  // Passing true makes sub-frame navigations reach beforeNavigate as well, not just the main
  // frame's.
  LayoutPage(QWebEngineProfile& profile, QObject* parent) : GuardedPage(profile, parent, true) {}
};

namespace {

// The caller owns the returned profile; LayoutEngine deletes it after its page.
QWebEngineProfile* MakeLayoutProfile(const std::string& submitHook) {
  auto* profile = new QWebEngineProfile();  // no storage name: off the record
  profile->setHttpUserAgent(QString::fromUtf8(kUserAgent));
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile->setSpellCheckEnabled(false);
  QWebEngineSettings* s = profile->settings();
  s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  s->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
  s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  // With Chromium's built-in error pages off, a failed load shows no error page of the engine's
  // own.
  s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  // This connection has no context object, so it lasts as long as the profile.
  QObject::connect(profile, &QWebEngineProfile::downloadRequested,
                   [](QWebEngineDownloadRequest* download) { download->cancel(); });
  // The unlock form goes through before-navigate, whatever its method.
  QWebEngineScript hook;
  hook.setName(QStringLiteral("brivak-submit-hook"));
  hook.setSourceCode(QString::fromStdString(submitHook));
  // At document creation in the main world, the hook runs before the page's own scripts and in the
  // same script world, so it sees the page's own objects; setRunsOnSubFrames extends this to every
  // frame.
  hook.setInjectionPoint(QWebEngineScript::DocumentCreation);
  hook.setWorldId(QWebEngineScript::MainWorld);
  hook.setRunsOnSubFrames(true);
  profile->scripts()->insert(hook);
  return profile;
}

}  // namespace

// profile_ is declared before page_, so it is built first and the page can be given *profile_.
LayoutEngine::LayoutEngine(const std::string& submitHook)
    : profile_(MakeLayoutProfile(submitHook)), page_(new LayoutPage(*profile_, nullptr)) {
  page_->setBackgroundColor(Qt::black);  // until the page paints, the lock stays black
}

// A QWebEnginePage must not outlive its profile, hence the page goes first.
LayoutEngine::~LayoutEngine() {
  delete page_;
  delete profile_;
}

// QTWEBENGINEPROCESS_PATH overrides the default; when it is unset, Qt's LibraryExecutablesPath
// plus "/QtWebEngineProcess" is checked. Either way the path must be a regular, executable file.
bool BrowserEngineAvailable() {
  QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
  if (helper.isEmpty())
    helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
  const QFileInfo info(helper);
  return info.isFile() && info.isExecutable();
}

QtBrowserView::QtBrowserView(LayoutViewHost host, std::function<LayoutEngine*()> engine)
    : host_(std::move(host)), engine_(std::move(engine)) {}

QtBrowserView::~QtBrowserView() {
  // Cleared first, so the stop and blank load below report nothing to the events.
  events_ = nullptr;
  // StartEngine never succeeded: there is no view to detach and no page to reset.
  if (!view_) return;
  host_.setPageView(nullptr, {});
  page_->beforeNavigate = nullptr;
  // The page outlives this view; the next view makes its own connections, so these must go.
  QObject::disconnect(page_, nullptr, this, nullptr);
  page_->triggerAction(QWebEnginePage::Stop);
  // Nothing of this lock's page (a half-typed password, the away message) stays in the engine.
  page_->load(QUrl(QStringLiteral("about:blank")));
  delete view_;  // the page stays with the engine for the next lock
  view_ = nullptr;
  page_ = nullptr;
}

// Repeat calls return true without doing anything; false only when the callback yields no engine.
bool QtBrowserView::StartEngine() {
  if (view_) return true;
  // Checked before the engine is touched: without its helper program the engine ends the process.
  LayoutEngine* engine = engine_();
  if (engine == nullptr) return false;
  // A child of the host window, hidden until Reveal.
  auto* view = new LayoutWebView(&host_.window);
  view->setObjectName(QStringLiteral("layoutBrowser"));
  view->hide();
  view->onContextMenu = [this] {
    if (events_) events_->OnContextMenu();
  };
  page_ = &engine->Page();
  // The shared page has one beforeNavigate, which each started view replaces with its own.
  page_->beforeNavigate = [this](const QUrl& url) {
    return !events_ || events_->BeforeNavigate(url.toString(QUrl::FullyEncoded).toStdString());
  };
  view->setPage(page_);
  view_ = view;
  // Connections use this as their context, so they also end when this object is destroyed.
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (events_) events_->OnLoadFinished(ok, CurrentUrl());
  });
  connect(page_, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
            if (events_)
              events_->OnRenderProcessGone(std::string(TerminationText(status)) + ", code " +
                                           std::to_string(code));
          });
  // Each feature request is logged at debug level with its origin and denied.
  connect(page_, &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, QWebEnginePage::Feature feature) {
            host_.log.Debug("Permission refused to the layout: " + origin.toString().toStdString());
            page_->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
          });
  connect(page_, &QWebEnginePage::fileSystemAccessRequested, this,
          [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  connect(page_, &QWebEnginePage::registerProtocolHandlerRequested, this,
          [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
  Attach();
  return true;
}

// Hands the view to the window, which places it and puts the bar above it.
void QtBrowserView::Attach() {
  // The key filter reports a key as handled only when pageKeys_ is set and returns true; Reveal
  // calls Attach again after showing the view.
  host_.setPageView(view_, [this](const QKeyEvent& key) {
    return pageKeys_ && pageKeys_(key.key(), key.modifiers().testFlag(Qt::ControlModifier));
  });
}

void QtBrowserView::Load(const std::string& url) {
  // Does nothing before StartEngine.
  if (page_) page_->load(QUrl(QString::fromStdString(url)));
}

void QtBrowserView::Reveal() {
  if (!view_) return;
  view_->show();
  view_->raise();
  Attach();
}

void QtBrowserView::Conceal() {
  if (!view_) return;
  view_->hide();
  // Stopping ends any load still running while the view is hidden; the page itself stays loaded.
  page_->triggerAction(QWebEnginePage::Stop);
}

void QtBrowserView::RunScript(const std::string& script, std::function<void(bool)> done) {
  if (!page_) return;
  // The script result can arrive after this view is gone; the QPointer then reads null and `done`
  // is skipped.
  QPointer<QtBrowserView> alive(this);
  page_->runJavaScript(QString::fromStdString(script),
                       [alive, done = std::move(done)](const QVariant& result) {
                         // A result that is not a boolean goes through QVariant::toBool; an
                         // invalid variant gives false.
                         if (alive && done) done(result.toBool());
                       });
}

// A message or dialog of the lock that is open keeps the keyboard; the page gets it when it closes.
void QtBrowserView::FocusPage() {
  if (!view_ || !view_->isVisible()) return;
  QWidget* active = QApplication::activeWindow();
  // The lock window is activated only when no window, or the lock window itself, is active.
  if (active == nullptr || active == &host_.window) host_.window.activateWindow();
  view_->setFocus(Qt::OtherFocusReason);
}

std::string QtBrowserView::CurrentUrl() const {
  // Empty before StartEngine.
  return page_ ? page_->url().toString(QUrl::FullyEncoded).toStdString() : std::string();
}

void QtBrowserView::After(int ms, std::function<void()> task) {
  // With this as context, a pending task is dropped if the view is destroyed first.
  QTimer::singleShot(ms, this, std::move(task));
}

}  // namespace brivak::ui
