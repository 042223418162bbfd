// The layout browser's engine: a QWebEngineView with its page inside the lock screen window. The
// page asks before every navigation (acceptNavigationRequest), reports document complete
// (loadFinished) and the end of its render process, and shows no context menu, no new windows, no
// file pickers, no script dialogs; every permission it asks for is refused. Part of the browser
// module. GUI thread only.
//
// Lifetime: made for one lock inside its window, destroyed before the window. The view detaches
// from the window (the host's setPageView) and is deleted in the destructor, so no event reaches a
// half-gone object.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "proj/ui/lockscreen/BrowserEngine.h"

class QWebEngineProfile;
class QWebEngineView;

namespace brivak::ui {

class LayoutPage;

// The engine's profile and page shared by the locks of a run, made on the first lock and kept, so
// that a later lock finds the engine and its render process running. The profile is off the record
// (nothing written to disk), without favicons; downloads are cancelled; `submitHook` runs in every
// page before its own scripts.
class LayoutEngine {
 public:
  explicit LayoutEngine(const std::string& submitHook);
  ~LayoutEngine();  // the page, then the profile
  LayoutEngine(const LayoutEngine&) = delete;
  LayoutEngine& operator=(const LayoutEngine&) = delete;
  QWebEngineProfile& Profile() { return *profile_; }
  LayoutPage& Page() { return *page_; }

 private:
  QWebEngineProfile* profile_;
  LayoutPage* page_;
};

// True when the engine's helper program is there to start.
bool BrowserEngineAvailable();

class QtBrowserView final : public QObject, public LayoutBrowserView {
  Q_OBJECT

 public:
  // `host` and `engine` (the run's engine, made by the caller once the helper program is found)
  // must outlive the view.
  QtBrowserView(LayoutViewHost host, std::function<LayoutEngine*()> engine);
  ~QtBrowserView() override;

  void SetEvents(core::BrowserViewEvents* events) override { events_ = events; }
  bool StartEngine() override;
  void Load(const std::string& url) override;
  void Reveal() override;
  void Conceal() override;
  void RunScript(const std::string& script, std::function<void(bool)> done) override;
  void FocusPage() override;
  std::string CurrentUrl() const override;
  void After(int ms, std::function<void()> task) override;
  void SetPageKeys(std::function<bool(int key, bool ctrl)> keys) override { pageKeys_ = std::move(keys); }

 private:
  void Attach();

  LayoutViewHost host_;
  std::function<LayoutEngine*()> engine_;
  core::BrowserViewEvents* events_ = nullptr;
  QWebEngineView* view_ = nullptr;  // a child of the window; deleted by this object
  LayoutPage* page_ = nullptr;      // the engine's, shown in view_ while this view lives
  std::function<bool(int key, bool ctrl)> pageKeys_;
};

}  // namespace brivak::ui
