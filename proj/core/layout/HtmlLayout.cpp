/*
 * Reads a layout, substitutes its tags with values fetched for that page, collects its plug-in
 * comments, and writes the result to its copy path. Each copy path is remembered once, so
 * DeleteTemporaryFiles can remove all of them at the end of the lock.
 */
#include "proj/core/layout/HtmlLayout.h"

#include <algorithm>

#include "proj/core/layout/HtmlLayoutCopy.h"

namespace brivak::core {

HtmlLayout::HtmlLayout(platform::FileSystem& files, LogSink& log, ValuesSource values)
    : files_(files), log_(log), values_(std::move(values)) {}

SwapResult HtmlLayout::SwapHTMLtags(const std::string& layoutPath) {
  log_.Debug("in SwapHTMLTags");
  SwapResult result;
  result.url = layoutPath;
  const std::optional<std::string> page = files_.ReadFile(layoutPath);
  if (!page) {
    log_.Mem("EX: cannot read the layout " + layoutPath);
    log_.WriteLog("Cannot read the layout " + layoutPath);
    return result;
  }
  // The values are fetched again on every swap, so a reload shows the current state.
  const std::string text = SubstitutePage(*page, values_(layoutPath));
  result.plugins = ScanPluginComments(text);
  const std::string copy = SubstitutedCopyPath(layoutPath);
  // Listed before it is written: a copy that appears after a failed report is still removed.
  if (std::find(filesToDelete_.begin(), filesToDelete_.end(), copy) == filesToDelete_.end()) {
    filesToDelete_.push_back(copy);
  }
  // Mode 0600 leaves the copy readable by its owner only.
  const platform::FileResult written = files_.ReplaceFile(copy, text, 0600);
  if (!written) {
    log_.Mem("EX: swapped file not written: " + written.error);
    log_.WriteLog("The layout copy could not be written, showing the layout itself: " + written.error);
    return result;
  }
  result.url = copy;
  result.copyWritten = true;
  return result;
}

void HtmlLayout::DeleteTemporaryFiles() {
  for (const std::string& path : filesToDelete_) {
    // A failed removal is only logged. The list is cleared anyway, so that removal is never tried
    // again.
    if (const platform::FileResult removed = files_.RemoveFile(path); !removed) {
      log_.Debug("EX: " + removed.error);
    }
  }
  filesToDelete_.clear();
}

}  // namespace brivak::core
