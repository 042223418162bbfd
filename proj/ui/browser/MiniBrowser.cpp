#include "proj/ui/browser/MiniBrowser.h"

#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace brivak::ui {

// The page: a navigation asks the browser first; what a page could open beyond itself is refused.
class MiniBrowserPage final : public QWebEnginePage {
 public:
  MiniBrowserPage(QWebEngineProfile& profile, QObject* parent) : QWebEnginePage(&profile, parent) {}
  std::function<bool(const QUrl&)> beforeNavigate;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return true;  // frames of a page already let in
    return !beforeNavigate || beforeNavigate(url);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {
  }
};

EngineMiniBrowser::EngineMiniBrowser(QWebEngineProfile& profile, QWidget* parent) : MiniBrowser(parent) {
  setObjectName(QStringLiteral("MiniBrowser"));
  view_ = new QWebEngineView(this);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  page_ = new MiniBrowserPage(profile, view_);
  page_->setBackgroundColor(QColor(0x30, 0x30, 0x30));
  view_->setPage(page_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  // The link handler is attached only once the first page is there.
  page_->beforeNavigate = [this](const QUrl& url) {
    return !ready_ || !onLink || onLink(url.toString().toStdString());
  };
  connect(page_, &QWebEnginePage::loadFinished, this, [this] { ready_ = true; });
}

EngineMiniBrowser::~EngineMiniBrowser() {
  page_->beforeNavigate = nullptr;
  // The page goes before the view it is shown in.
  view_->setPage(nullptr);
  delete page_;
}

void EngineMiniBrowser::Open(const std::string& path) {
  const QString file = QString::fromStdString(path);
  if (QFileInfo(file).isFile()) {
    view_->load(QUrl::fromLocalFile(file));
  } else {
    page_->setHtml(QStringLiteral("<body style=\"background:#303030;color:#c0c0c0;font:12px sans-serif\">"
                                  "No page for the mini-browser: %1</body>")
                       .arg(file.toHtmlEscaped()));
  }
}

}  // namespace brivak::ui
