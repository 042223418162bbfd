/*
 * Holds the static menu table, the map from command to feature and the map from hidden key to
 * command. CommandAvailable passes FeatureOf into LockFeatureAvailable, so a menu item and a key
 * with the same command are enabled by the same switch.
 */
#include "proj/core/lock/LockMenu.h"

namespace brivak::core {

// Every enumerator returns true; the final false is reached only by a value outside the enum.
bool LockFeatureAvailable(LockFeature feature) {
  switch (feature) {
    case LockFeature::Always:
    case LockFeature::ScreenSavers:
    case LockFeature::Options:
    case LockFeature::LogViewer:
    case LockFeature::Power:
    case LockFeature::Layouts:
    case LockFeature::Deployment:
    case LockFeature::LayoutEditor:
      return true;
  }
  return false;
}

const std::vector<LockMenuItem>& LockMenuItems() {
  using C = LockMenuCommand;
  using F = LockFeature;
  // A function-local static, so the table is built on the first call and the returned reference
  // stays valid afterwards. A submenu entry ("Power", "Help") carries its first child's command as
  // its own.
  static const std::vector<LockMenuItem> items = {
      {"Change Away Message", C::ChangeAwayMessage, F::Always, {}},
      {"View Messages", C::ViewMessages, F::Always, {}},
      {"ScreenSavers", C::ScreenSavers, F::ScreenSavers, {}, true},
      {"Layouts", C::Layouts, F::Layouts, {}, true},
      {"Edit this Layout's Code (F6)", C::EditLayout, F::LayoutEditor, {}},
      {"Power",
       C::MonitorOff,
       F::Power,
       {{"Monitor Off", C::MonitorOff, F::Power, {}},
        {"Standby", C::Standby, F::Power, {}},
        {"Hibernate", C::Hibernate, F::Power, {}}}},
      {"Options", C::Options, F::Options, {}},
      {"Brivak Logs", C::Logs, F::LogViewer, {}},
      {"Help",
       C::HelpManual,
       F::Always,
       {{"User's Manual (Complete Help)", C::HelpManual, F::Always, {}},
        {"Brivak 3.0 Layout Guide", C::LayoutGuide, F::Always, {}},
        {"Readme.txt", C::Readme, F::Always, {}},
        {"Visit Brivak homepage", C::Homepage, F::Always, {}},
        {"About...", C::About, F::Always, {}}}},
      {"Unlock Brivak", C::UnlockBrivak, F::Always, {}},
      {"Unlock && Exit", C::UnlockAndExit, F::Always, {}},
  };
  return items;
}

LockFeature FeatureOf(LockMenuCommand command) {
  switch (command) {
    case LockMenuCommand::ScreenSavers:
      return LockFeature::ScreenSavers;
    case LockMenuCommand::Layouts:
    // F9's layout title is gated together with the Layouts submenu.
    case LockMenuCommand::LayoutTitle:
      return LockFeature::Layouts;
    case LockMenuCommand::EditLayout:
      return LockFeature::LayoutEditor;
    case LockMenuCommand::MonitorOff:
    case LockMenuCommand::Standby:
    case LockMenuCommand::Hibernate:
      return LockFeature::Power;
    case LockMenuCommand::Options:
      return LockFeature::Options;
    case LockMenuCommand::Logs:
      return LockFeature::LogViewer;
    case LockMenuCommand::Deployment:
      return LockFeature::Deployment;
    // Commands without a case, such as UnlockBrivak, About or ChangeAwayMessage, map to Always and
    // are never disabled.
    default:
      return LockFeature::Always;
  }
}

bool CommandAvailable(LockMenuCommand command) {
  return LockFeatureAvailable(FeatureOf(command));
}

// With Ctrl only the letter A, in either case, gives a command; Ctrl with a function key, for
// example Ctrl+F2, gives nothing. Without Ctrl the letter is ignored, and 0, F4, F7, F8 and F10
// give nothing.
std::optional<LockMenuCommand> HiddenKeyCommand(int functionKey, char letter, bool ctrl) {
  if (ctrl) {
    if (functionKey == 0 && (letter == 'A' || letter == 'a')) return LockMenuCommand::ChangeAwayMessage;
    return std::nullopt;
  }
  switch (functionKey) {
    case 1:
      return LockMenuCommand::HelpManual;
    case 2:
      return LockMenuCommand::Options;
    case 3:
      return LockMenuCommand::Deployment;
    case 5:
      return LockMenuCommand::RefreshLayout;
    case 6:
      return LockMenuCommand::EditLayout;
    case 9:
      return LockMenuCommand::LayoutTitle;
    case 11:
      return LockMenuCommand::MonitorOff;
    case 12:
      return LockMenuCommand::Standby;
    default:
      return std::nullopt;
  }
}

}  // namespace brivak::core
