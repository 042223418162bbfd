// The bar's mini-browser (MiniBrowser of BrowserEngine.h): a small QWebEngineView showing the data
// folder's "minibrowser.html" in the layout browser's off-the-record profile. No new windows, file
// pickers or script dialogs. Part of the browser module. GUI thread only.
#pragma once

#include <string>

#include "proj/ui/lockscreen/BrowserEngine.h"

class QWebEngineProfile;
class QWebEngineView;

namespace brivak::ui {

class GuardedPage;

class EngineMiniBrowser final : public MiniBrowser {
 public:
  // `profile` must outlive the browser.
  explicit EngineMiniBrowser(QWebEngineProfile& profile, QWidget* parent = nullptr);
  ~EngineMiniBrowser() override;

  void Open(const std::string& path) override;

 private:
  QWebEngineView* view_;
  GuardedPage* page_;
  bool ready_ = false;  // the first page has loaded: from then on links go through onLink
};

}  // namespace brivak::ui
