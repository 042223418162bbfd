/*
 * Builds screen-saver lists as name/path pairs. SearchScreenSavers scans the hack folders for
 * executable files with hack names and labels each one from its XML description. SearchScrFiles
 * takes the .scr files that the platform lists. Both lists start with the blank saver and report
 * each folder and each find through optional callbacks. Both stop early when the cancel flag is
 * set, and then return what was found so far. ReadScreenSaverList and WriteScreenSaverList load
 * the list file and write it back merged, through a temporary file.
 */
#include "proj/app/SaverSearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace brivak::app {

namespace fs = std::filesystem;

namespace {

// A hack's XML description is read only when it is a regular file of a sensible size: a FIFO or a
// device put there would otherwise hold the search forever.
constexpr std::uintmax_t kMaxDescriptionBytes = 256 * 1024;

std::string ReadDescription(const std::string& path) {
  std::error_code ec;
  // On error file_size returns the largest uintmax_t, so an unreadable, missing, non-regular or
  // oversized file gives an empty description.
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxDescriptionBytes || ec) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsExecutableFile(const fs::path& path) {
#if defined(_WIN32)
  std::error_code ec;
  return fs::is_regular_file(path, ec);  // Windows has no execute bit: the file's type decides
#else
  struct stat st {};
  // stat follows symbolic links. access with X_OK checks that the calling user may execute the
  // file.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
#endif
}

bool Cancelled(const std::atomic<bool>* cancel) {
  // A null flag means the search cannot be cancelled.
  return cancel != nullptr && cancel->load();
}

}  // namespace

SaverList SearchScreenSavers(const SaverSearchFolders& folders, const SaverSearchProgress& progress,
                             const std::atomic<bool>* cancel) {
  SaverList found;
  // The count reported includes the blank saver: the blank entry reports 1 and the first hack
  // found reports 2.
  const auto add = [&](std::string name, std::string path) {
    found.emplace_back(std::move(name), std::move(path));
    if (progress.found)
      progress.found(found.back().first, found.back().second, static_cast<int>(found.size()));
  };
  // Added before any cancel check, so even a search cancelled at once returns this one entry.
  add(core::kBlankSaverName, folders.SysDir + "/" + core::kBlankSaverFile);
  for (const std::string& folder : folders.hackFolders) {
    if (Cancelled(cancel)) break;
    if (progress.searching) progress.searching(folder);
    std::vector<fs::path> files;
    std::error_code ec;
    // An unopenable folder, or an error during iteration, ends only that folder; the search goes
    // on with the next one.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end && !Cancelled(cancel);
         it.increment(ec)) {
      if (IsExecutableFile(it->path()) && core::IsHackFileName(it->path().filename().string())) {
        files.push_back(it->path());
      }
    }
    // Sorting makes the order independent of the directory's listing order.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      if (Cancelled(cancel)) break;
      const std::string name = file.filename().string();
      const std::string label =
          core::XmlSaverLabel(ReadDescription(folders.configFolder + "/" + name + ".xml"));
      add(core::SaverDisplayName(name, label), file.string());
    }
  }
  return found;
}

SaverList SearchScrFiles(const platform::SaverFiles& files, const std::string& SysDir,
                         const SaverSearchProgress& progress, const std::atomic<bool>* cancel) {
  SaverList found;
  const auto add = [&](std::string name, std::string path) {
    found.emplace_back(std::move(name), std::move(path));
    if (progress.found)
      progress.found(found.back().first, found.back().second, static_cast<int>(found.size()));
  };
  add(core::kBlankSaverName, SysDir + "/" + core::kBlankSaverFile);
  for (const std::string& folder : files.Folders()) {
    if (Cancelled(cancel)) break;
    if (progress.searching) progress.searching(folder);
    for (const platform::SaverFile& file : files.List(folder)) {
      if (Cancelled(cancel)) break;
      const std::string name = core::SaverFileName(file.path);
      // Files whose names fail IsScrFileName are skipped and are not reported.
      if (core::IsScrFileName(name)) add(core::ScrDisplayName(name, file.description), file.path);
    }
  }
  return found;
}

std::string ReadScreenSaverList(const std::string& datPath) {
  std::error_code ec;
  // A missing file gives an empty string, the same as an empty list.
  if (!fs::is_regular_file(datPath, ec)) return {};
  std::ifstream in(datPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string WriteScreenSaverList(const std::string& datPath, const std::string& existing,
                                 const SaverList& found) {
  const std::string text = core::AddToScreenSaverList(existing, found);
  // The temporary file sits beside the list file, so the rename below replaces it within one
  // folder.
  const std::string temp = datPath + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    // Flushing before the check catches buffered write errors; the list file is then left
    // untouched.
    if (!out) return "cannot write " + datPath;
  }
  std::error_code ec;
  fs::rename(temp, datPath, ec);
  // An empty return string means success.
  if (ec) return "cannot write " + datPath + ": " + ec.message();
  return {};
}

}  // namespace brivak::app
