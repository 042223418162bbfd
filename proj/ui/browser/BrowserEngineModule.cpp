// The browser module's entry point (see BrowserEngine.h): the run's engine, whose profile and page
// are made by the first view or mini-browser once the engine's helper program is found.
#include <memory>
#include <string>

#include "proj/ui/lockscreen/BrowserEngine.h"
#include "proj/ui/browser/MiniBrowser.h"
#include "proj/ui/browser/QtBrowserView.h"

namespace brivak::ui {
namespace {

class QtWebEngine final : public BrowserEngine {
 public:
  explicit QtWebEngine(std::string submitHook) : submitHook_(std::move(submitHook)) {}

  bool HelperAvailable() const override { return BrowserEngineAvailable(); }

  std::unique_ptr<LayoutBrowserView> CreateLayoutView(LayoutViewHost host) override {
    return std::make_unique<QtBrowserView>(std::move(host), [this]() -> LayoutEngine* {
      return BrowserEngineAvailable() ? &Engine() : nullptr;
    });
  }

  MiniBrowser* CreateMiniBrowser() override { return new EngineMiniBrowser(Engine().Profile()); }

 private:
  LayoutEngine& Engine() {
    if (!engine_) engine_ = std::make_unique<LayoutEngine>(submitHook_);
    return *engine_;
  }

  std::string submitHook_;
  std::unique_ptr<LayoutEngine> engine_;
};

}  // namespace
}  // namespace brivak::ui

extern "C" __attribute__((visibility("default"))) brivak::ui::BrowserEngine* brivak3_browser_engine(
    const char* submitHook) {
  return new brivak::ui::QtWebEngine(submitHook != nullptr ? submitHook : "");
}
