// The bar's mini-browser (page 0 of the bar's notebook): a small QWebEngineView showing the data
// folder's "minibrowser.html" in the layout browser's off-the-record profile. Before the first
// page has loaded every navigation goes ahead; afterwards each one is first handed to `onLink`,
// which follows it (true) or not. No new windows, file pickers or script dialogs. GUI thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QUrl;
class QWebEngineProfile;
class QWebEngineView;

namespace brivak::ui {

class MiniBrowserPage;

class MiniBrowser : public QWidget {
  Q_OBJECT

 public:
  // `profile` must outlive the browser.
  MiniBrowser(QWebEngineProfile& profile, QWidget* parent = nullptr);
  ~MiniBrowser() override;

  // Loads the page at `path`; a missing file shows a line saying where it was looked for.
  void Open(const std::string& path);
  // Decides a link once the first page has loaded: true follows it.
  std::function<bool(const QUrl& url)> onLink;
  QWebEngineView* View() const { return view_; }
  // The first page has loaded (from then on links go through onLink).
  bool Ready() const { return ready_; }

 signals:
  void pageLoaded(bool ok);

 private:
  QWebEngineView* view_;
  MiniBrowserPage* page_;
  bool ready_ = false;
};

}  // namespace brivak::ui
