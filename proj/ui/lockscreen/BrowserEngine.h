// The browser engine (QtWebEngine) as the lock screen sees it. The engine lives in a module of its
// own, "brivak3-browser.so" beside the program (BrowserModule loads it), so that brivak3 in the tray
// does not carry it: linked into the program, the loader would map and relocate the engine and the
// Qt Quick and QML libraries it pulls in at every start, tens of MB before any lock needs a page.
//
// This header is all that the program and the module share: Qt Widgets and standard types, no
// engine type. The module calls nothing of brivak's own libraries; what it needs from the lock
// screen comes in through LayoutViewHost. Main (GUI) thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "common/LogSink.h"
#include "proj/core/layout/BrowserView.h"

class QKeyEvent;

namespace brivak::ui {

// The lock screen window that a layout view is shown in. Everything must outlive the view.
struct LayoutViewHost {
  QWidget& window;
  // Places the page's view over the window under the bar, with the page keys the window hands it
  // first; null detaches it (done before the view is destroyed).
  std::function<void(QWidget* view, std::function<bool(const QKeyEvent&)> pageKeys)> setPageView;
  LogSink& log;
};

// The layout browser's view of one lock (core::BrowserView), made by the engine.
class LayoutBrowserView : public core::BrowserView {
 public:
  // The keys of the page the browser itself handles (Ctrl+B, Ctrl+G); set before the first load.
  virtual void SetPageKeys(std::function<bool(int key, bool ctrl)> keys) = 0;
};

// The bar's mini-browser (page 0 of the bar's notebook), made by the engine. Before its first page
// has loaded every navigation goes ahead; afterwards each one is first handed to `onLink`, which
// follows it (true) or not.
class MiniBrowser : public QWidget {
 public:
  using QWidget::QWidget;
  // Loads the page at `path`; a missing file shows a line saying where it was looked for.
  virtual void Open(const std::string& path) = 0;
  std::function<bool(const std::string& url)> onLink;
};

// The engine: one per run, made by the module's entry point. Its profile and page are made on the
// first view and kept, so that a later lock finds the engine and its render process running; they
// go with this object, which must be destroyed before the QApplication.
class BrowserEngine {
 public:
  virtual ~BrowserEngine() = default;
  // True when the engine's helper program is there to start (without it the engine would end the
  // process).
  virtual bool HelperAvailable() const = 0;
  // The layout browser's view for the window of `host`.
  virtual std::unique_ptr<LayoutBrowserView> CreateLayoutView(LayoutViewHost host) = 0;
  // The mini-browser, without a parent (the window takes it). The helper program must be there.
  virtual MiniBrowser* CreateMiniBrowser() = 0;
};

// The module's file name in the program folder and its entry point:
//   extern "C" BrowserEngine* brivak3_browser_engine(const char* submitHook);
// which makes the run's engine (the caller owns it); `submitHook` is the script injected into
// every page so that forms of any method go through before-navigate.
inline constexpr const char* kBrowserModuleFileName = "brivak3-browser.so";
inline constexpr const char* kBrowserModuleEntry = "brivak3_browser_engine";
using BrowserEngineEntry = BrowserEngine* (*)(const char* submitHook);

}  // namespace brivak::ui
