// The away-message picker "Away Message" on Windows: the presets, the text box and the countdown
// (core::AwayCountdown) after which an unattended lock takes the default message. UI thread only.
#pragma once

#include <string>

#include "proj/core/lock/AwayMessages.h"
#include "proj/core/lock/LockDialogs.h"
#include "proj/win32ui/dialogs/Win32Form.h"

namespace brivak::win32ui {

class Win32AwayPicker final : public Win32Form {
 public:
  Win32AwayPicker(HWND owner, const core::AwayPickerRequest& request);
  // After Run: the away message chosen (the default unless "&OK" took the text box's).
  const std::string& Chosen() const { return chosen_; }

 private:
  void OnCommand(int id, int code) override;
  void OnTimer(UINT_PTR id) override;
  bool OnInput(const MSG& msg) override;
  void OnEscape() override { UseDefault(); }
  void OnShown() override;
  void Step(const core::AwayCountdown::Step& step);
  void StopCountdown();
  void UseDefault();

  core::AwayPickerRequest request_;
  core::AwayCountdown countdown_;
  std::string chosen_;
  HWND presets_ = nullptr, text_ = nullptr, useDefault_ = nullptr, status_ = nullptr;
  bool expiredAtStart_ = false;
  bool started_ = false;  // the countdown has begun: a change of the text box stops it
};

}  // namespace brivak::win32ui
