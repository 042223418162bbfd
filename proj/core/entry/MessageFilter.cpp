/*
 * Turns one message from another process into an ordered list of actions for the running instance.
 * FilterMessage matches the control rows and the setting-change row; HandleInstanceMessage then
 * resolves WarnIfLockScreenExists against `lockScreenExists` and appends what the tray form's own
 * handler gives for WM_GOTOFRONT or WM_QUERYENDSESSION. Nothing here carries out an action: the
 * caller does, in order.
 */
#include "proj/core/entry/MessageFilter.h"

#include <utility>

namespace brivak::core {
namespace {

FilterAction Debug(const char* text) {
  return {FilterActionKind::Debug, text};
}
FilterAction Effect(FilterActionKind kind) {
  return {kind, {}};
}

}  // namespace

std::vector<FilterAction> FilterMessage(std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) {
  std::vector<FilterAction> actions;
  // The rows are separate tests, not else-if. Their wParam values differ, so at most one control
  // row matches, and its actions keep their listed order.
  if (message == kWmInstanceControl) {
    if (wParam == kCodeNotify && lParam == kLParam6999) {
      actions.push_back(Debug("received 6999,50"));
    }
    if (wParam == kCodeActivate && lParam == kLParam6998) {
      actions.push_back(Debug("Activate Brivak MSG received 6998,51"));
      actions.push_back(Effect(FilterActionKind::StartLockLaunch));
    }
    if (wParam == kCodeLaunchSaver && lParam == kLParam6998) {
      actions.push_back(Debug("BrivakLaunch /s message received 6998,52"));
      actions.push_back(Effect(FilterActionKind::SetParamNoPrompt));
      actions.push_back(Effect(FilterActionKind::WarnIfLockScreenExists));
      actions.push_back(Effect(FilterActionKind::StartLockLaunch));
    }
    if (wParam == kCodeTerminate && lParam == kLParam6999) {
      actions.push_back(Debug("received 6999, 53 (terminate)"));
      actions.push_back(Effect(FilterActionKind::Terminate));
    }
  }
  if (message == kWmSettingChange && wParam == kSpiSetScreenSaveActive) {
    actions.push_back(Debug("Screensaver message"));
  }
  return actions;
}

std::vector<FilterAction> OnGotoFront(bool lockScreenExists) {
  if (lockScreenExists) return {};
  return {Effect(FilterActionKind::GotoFront), Effect(FilterActionKind::StartLockLaunch)};
}

std::vector<FilterAction> OnQueryEndSession() {
  return {Effect(FilterActionKind::CloseForEndSession)};
}

std::vector<FilterAction> HandleInstanceMessage(const platform::InstanceMessage& message,
                                                bool lockScreenExists) {
  std::vector<FilterAction> actions;
  for (auto& action : FilterMessage(message.message, message.wParam, message.lParam)) {
    // Only WarnIfLockScreenExists is resolved here. For 12346 with 52/6998 while a lock screen
    // exists, the result is the launch debug line, SetParamNoPrompt, the warning debug line, then
    // StartLockLaunch. Without a lock screen the warning is dropped.
    if (action.kind != FilterActionKind::WarnIfLockScreenExists) {
      actions.push_back(std::move(action));
    } else if (lockScreenExists) {
      actions.push_back(Debug(kWarnLockScreenExists));
    }
  }
  std::vector<FilterAction> handled;
  // The messages 1147 and 17 differ, so at most one handler applies. Its actions come after the
  // filter's, as normal dispatch follows the filter.
  if (message.message == kWmGotoFront) handled = OnGotoFront(lockScreenExists);
  if (message.message == kWmQueryEndSession) handled = OnQueryEndSession();
  actions.insert(actions.end(), handled.begin(), handled.end());
  return actions;
}

}  // namespace brivak::core
