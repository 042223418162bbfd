/*
 * Copies the installation's shipped layouts folder and its minibrowser.html into the account's
 * data folder, and only when the data folder has none of its own. Each copy is written under a
 * ".partial" name beside the target and then renamed into place. As a result, the target is either
 * complete or absent. On failure the staging copy is deleted, and the result carries the error
 * text with copied left false.
 */
#include "proj/app/FirstRun.h"

#include <filesystem>
#include <system_error>

namespace brivak::app {

namespace fs = std::filesystem;

LayoutCopyResult CopyShippedLayouts(const std::string& appPath, const std::string& appData) {
  LayoutCopyResult result;
  std::error_code ec;
  const fs::path target = fs::path(appData) / "layouts";
  const fs::path source = fs::path(appPath) / "layouts";
  // A target already present or a missing source returns the default result: copied false and an
  // empty error.
  if (fs::exists(target, ec) || !fs::is_directory(source, ec)) return result;

  // Copied beside the target first and renamed into place, so an interrupted copy never looks
  // like a user's layouts folder at the next start.
  const fs::path staging = fs::path(appData) / "layouts.partial";
  // Removes a staging folder left by an interrupted run; files already in it would make the
  // recursive copy fail.
  fs::remove_all(staging, ec);
  fs::create_directories(appData, ec);
  fs::copy(source, staging, fs::copy_options::recursive, ec);
  if (!ec) fs::rename(staging, target, ec);
  if (ec) {
    result.error = "cannot copy " + source.string() + " to " + target.string() + ": " + ec.message();
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return result;
  }
  result.copied = true;
  return result;
}

LayoutCopyResult CopyShippedMiniBrowser(const std::string& appPath, const std::string& appData) {
  LayoutCopyResult result;
  std::error_code ec;
  const fs::path target = fs::path(appData) / "minibrowser.html";
  const fs::path source = fs::path(appPath) / "minibrowser.html";
  if (fs::exists(target, ec) || !fs::is_regular_file(source, ec)) return result;
  const fs::path staging = fs::path(appData) / "minibrowser.html.partial";
  fs::create_directories(appData, ec);
  // Overwriting replaces a staging file left by an interrupted run, so no separate removal is
  // needed first.
  fs::copy_file(source, staging, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(staging, target, ec);
  if (ec) {
    result.error = "cannot copy " + source.string() + " to " + target.string() + ": " + ec.message();
    std::error_code ignored;
    fs::remove(staging, ignored);
    return result;
  }
  result.copied = true;
  return result;
}

}  // namespace brivak::app
