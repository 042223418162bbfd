// The first start on an account: the data folder gets its own copy of the shipped layouts, which
// users may edit there without touching the installation.
#pragma once

#include <string>

namespace brivak::app {

struct LayoutCopyResult {
  bool copied = false;  // the data folder had no layouts and now has the shipped ones
  std::string error;    // non-empty when a copy was needed and failed (the folder is left out)
};

// Copies `appPath`/layouts into `appData`/layouts when the latter does not exist. Both paths end
// in "/". Nothing happens when the data folder already has a layouts folder (a user's edits are
// never overwritten) or when the installation ships none. A failed copy leaves no partial folder.
LayoutCopyResult CopyShippedLayouts(const std::string& appPath, const std::string& appData);

// Copies the program folder's "minibrowser.html" (the bottom bar's page) into the data folder's
// root when the data folder has none; the same result rules as above.
LayoutCopyResult CopyShippedMiniBrowser(const std::string& appPath, const std::string& appData);

}  // namespace brivak::app
