#include "proj/ui/browser/MiniBrowser.h"

#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "proj/ui/browser/GuardedPage.h"

namespace brivak::ui {

EngineMiniBrowser::EngineMiniBrowser(QWebEngineProfile& profile, QWidget* parent) : MiniBrowser(parent) {
  setObjectName(QStringLiteral("MiniBrowser"));
  view_ = new QWebEngineView(this);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  page_ = new GuardedPage(profile, view_, false);  // frames of a page already let in go ahead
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
