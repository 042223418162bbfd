// Loads the browser module (BrowserEngine.h) from the program folder at the first need and makes the
// run's engine. GUI thread only.
//
// The module is loaded once and never unloaded: QtWebEngine starts threads and helper processes,
// registers start-up and clean-up routines with Qt and leaves objects (profiles, Chromium's own)
// whose code is the module's until the process ends; Qt does not support unloading it.
#pragma once

#include <memory>
#include <string>

#include "proj/ui/lockscreen/BrowserEngine.h"

namespace brivak::ui {

class BrowserModule {
 public:
  // `programFolder` ends in "/".
  explicit BrowserModule(std::string programFolder) : folder_(std::move(programFolder)) {}
  // The engine goes here: every view and mini-browser is gone by then.
  ~BrowserModule();
  BrowserModule(const BrowserModule&) = delete;
  BrowserModule& operator=(const BrowserModule&) = delete;

  // The run's engine, loading the module on the first call; null when the module is missing or
  // cannot be loaded (Error() says why; a later call does not try again).
  BrowserEngine* Engine();
  const std::string& Error() const { return error_; }

 private:
  std::string folder_;
  bool tried_ = false;
  std::unique_ptr<BrowserEngine> engine_;
  std::string error_;
};

}  // namespace brivak::ui
