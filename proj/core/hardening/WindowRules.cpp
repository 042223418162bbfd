/*
 * Stateless rules used by ForeignWindows: which windows count as task managers, which titles
 * auto-minimise spares, and which close method applies.
 */
#include "proj/core/hardening/WindowRules.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace brivak::core {

namespace {

// Sizes are compared first, so "qps" never matches "qpsx". Each byte goes through unsigned char
// because std::tolower is undefined on negative values.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool IsTaskManagerWindow(const platform::TopLevelWindow& window) {
  for (std::string_view title : kTaskManagerTitles) {
    // Titles must match exactly, case included, while either WM_CLASS part matches regardless of
    // case, so "Gnome-system-monitor" counts.
    if (window.title == title) return true;
  }
  for (std::string_view monitor : kSystemMonitorClasses) {
    if (SameIgnoringCase(window.wmInstance, monitor) || SameIgnoringCase(window.wmClass, monitor))
      return true;
  }
  return false;
}

bool NeverHidden(std::string_view title) {
  for (std::string_view spared : kWindowsToNeverHide) {
    if (title == spared) return true;
  }
  // Only the substring test ignores case: "brivak-helper" is spared through its upper-cased copy.
  std::string upper(title);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper.find("BRIVAK") != std::string::npos;
}

platform::CloseMethod ChooseCloseMethod(bool windowManagerCloses, bool takesDeleteWindow) {
  // The order sets the preference: with a window manager that closes windows, the window's support
  // for WM_DELETE_WINDOW is never consulted.
  if (windowManagerCloses) return platform::CloseMethod::kNetCloseWindow;
  if (takesDeleteWindow) return platform::CloseMethod::kDeleteWindow;
  return platform::CloseMethod::kKillClient;
}

}  // namespace brivak::core
