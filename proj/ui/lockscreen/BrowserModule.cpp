/*
 * Loads the browser module on the first Engine call and caches the outcome: the engine it made, or
 * null with the reason in error_.
 */
#include "proj/ui/lockscreen/BrowserModule.h"

#include <QLibrary>

#include "proj/core/layout/LayoutNavigation.h"

namespace brivak::ui {

BrowserModule::~BrowserModule() = default;

BrowserEngine* BrowserModule::Engine() {
  // Set before loading, so a failure is final: later calls return null without retrying.
  if (tried_) return engine_.get();
  tried_ = true;
  const std::string path = folder_ + kBrowserModuleFileName;
  // Never unloaded (see the header): the QLibrary object may go, the module stays.
  QLibrary library(QString::fromStdString(path));
  library.setLoadHints(QLibrary::PreventUnloadHint);
  auto entry = reinterpret_cast<BrowserEngineEntry>(library.resolve(kBrowserModuleEntry));
  if (entry == nullptr) {
    error_ = library.errorString().toStdString();
    return nullptr;
  }
  engine_.reset(entry(core::SubmitHookScript().c_str()));
  if (!engine_) error_ = path + ": the module made no engine";
  return engine_.get();
}

}  // namespace brivak::ui
