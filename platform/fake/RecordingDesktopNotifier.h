// Records the notifications and answers each at once with the error the test sets (empty: shown).
#pragma once

#include <string>
#include <vector>

#include "platform/DesktopNotifier.h"

namespace brivak::platform {

class RecordingDesktopNotifier : public DesktopNotifier {
 public:
  struct Shown {
    std::string title, text;
    int seconds = 0;
  };
  std::vector<Shown> shown;
  std::string error;
  void Notify(const std::string& title, const std::string& text, int seconds, Done done) override {
    shown.push_back({title, text, seconds});
    done(error);
  }
};

}  // namespace brivak::platform
