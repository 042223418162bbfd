// The browser engine's view of the layout browser as its decision part (HtmlLayoutBrowser) sees it:
// what it asks of the engine and what the engine reports. The toolkit implements BrowserView; both
// run on the main thread only.
#pragma once

#include <functional>
#include <string>

namespace brivak::core {

class BrowserViewEvents {
 public:
  virtual ~BrowserViewEvents() = default;
  // Before every navigation of the page (links, forms, scripts, reloads and the program's own
  // loads); false cancels it.
  virtual bool BeforeNavigate(const std::string& url) = 0;
  // Document complete: the page `url` has loaded (`ok`), or could not be loaded.
  virtual void OnLoadFinished(bool ok, const std::string& url) = 0;
  // The engine's render process has ended while a page was shown.
  virtual void OnRenderProcessGone(const std::string& why) = 0;
  // The page asked for its context menu (a right click); none is shown.
  virtual void OnContextMenu() = 0;
};

class BrowserView {
 public:
  virtual ~BrowserView() = default;
  virtual void SetEvents(BrowserViewEvents* events) = 0;
  // Starts the engine when it does not run yet; false when it cannot run at all.
  virtual bool StartEngine() = 0;
  // Navigates to `url` (before-navigate is asked first).
  virtual void Load(const std::string& url) = 0;
  // Shows the page above the lock screen's black surface / hides it again.
  virtual void Reveal() = 0;
  virtual void Conceal() = 0;
  // Runs `script` in the page; `done` (optional) receives whether it returned true.
  virtual void RunScript(const std::string& script, std::function<void(bool)> done = {}) = 0;
  // The keyboard focus into the page.
  virtual void FocusPage() = 0;
  // The URL of the document shown.
  virtual std::string CurrentUrl() const = 0;
  // Runs `task` on the main thread after `ms` milliseconds, unless this view is gone by then.
  virtual void After(int ms, std::function<void()> task) = 0;
};

}  // namespace brivak::core
