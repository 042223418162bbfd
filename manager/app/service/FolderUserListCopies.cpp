#include "manager/app/service/FolderUserListCopies.h"

#include <stdexcept>

namespace brivak::manager::app {

namespace {

// The host as it may stand in a file name: letters, digits, "." and "-"; anything else is "_".
std::string FileNamePart(std::string_view host) {
  std::string part;
  for (char c : host) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    part += plain ? c : '_';
  }
  if (part.empty() || part.front() == '.') part.insert(part.begin(), '_');
  return part;
}

}  // namespace

FolderUserListCopies::FolderUserListCopies(platform::FileSystem& files, std::string folder)
    : files_(files), folder_(std::move(folder)) {}

std::unique_ptr<UserListStore> FolderUserListCopies::NewCopy(std::string_view host) {
  std::string folder = folder_;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (const platform::FileResult made = files_.CreateFolders(folder, 0700); !made)
    throw std::runtime_error(made.error);
  const std::string stem = folder + "/" + FileNamePart(host) + "-";
  for (int n = 1; n < 100000; ++n) {
    const std::string path = stem + std::to_string(n) + ".dat";
    // The exclusive creation claims the name: two managers sharing the folder never share a copy.
    const platform::CreateResult created = files_.CreateExclusive(path, {});
    if (created.outcome == platform::CreateOutcome::kExisted) continue;
    if (created.outcome == platform::CreateOutcome::kFailed) throw std::runtime_error(created.error);
    // Owner-only while it is still empty, before a list is saved into it.
    if (const platform::FileResult set = files_.SetMode(path, 0600); !set)
      throw std::runtime_error(set.error);
    return std::make_unique<FileUserListStore>(files_, path);
  }
  throw std::runtime_error("No free file name for a copy of the user list of " + std::string(host));
}

}  // namespace brivak::manager::app
