/*
 * Builds a signed list of the files under a deploy folder. ListFiles walks the folder recursively
 * and collects relative paths. MakeManifest sorts them and writes one line per file: its SHA-256
 * in hex, two spaces, then its path. SignDeployFolder signs that text with the private key and
 * writes the signature and then the list into the folder; on any failure it removes both files.
 */
#include "common/net/tls/DeployManifest.h"

#include <algorithm>
#include <utility>

#include "common/net/tls/KeySigning.h"

namespace brivak::net {

namespace {

void ListFiles(platform::FileSystem& files, const std::string& root, const std::string& relative,
               std::vector<std::string>& out, std::vector<std::string>& problems) {
  // The folder's own path, without its closing "/" (the form every FileSystem lists).
  const std::string at = root + relative;
  for (const std::string& name : files.ListFolder(at.substr(0, at.size() - 1))) {
    const std::string path = relative + name;
    if (files.IsFolder(root + path)) {
      ListFiles(files, root, path + "/", out, problems);
    } else if (path == kManifestFile || path == kManifestSignatureFile) {
      continue;
    } else if (path.find_first_of("\r\n\\") != std::string::npos) {
      // Such a name would break the one-line-per-file format, so it is reported; any problem makes
      // MakeManifest fail as a whole.
      problems.push_back(path + ": a name with a line break or a backslash cannot be listed");
    } else {
      out.push_back(path);
    }
  }
}

}  // namespace

ManifestResult MakeManifest(platform::FileSystem& files, const std::string& folder) {
  ManifestResult result;
  std::vector<std::string> paths;
  ListFiles(files, folder, "", paths, result.problems);
  // Sorting makes the text independent of the order ListFolder returns, so an unchanged folder
  // yields the same bytes to sign.
  std::sort(paths.begin(), paths.end());
  std::string text;
  for (const std::string& path : paths) {
    const std::optional<std::string> data = files.ReadFile(folder + path);
    if (!data) {
      result.problems.push_back(path + ": cannot read");
      continue;
    }
    text += Sha256Hex(*data) + "  " + path + "\n";
  }
  // Every listing and reading problem is gathered before giving up, so the caller sees all of them
  // at once.
  if (!result.problems.empty()) return result;
  if (paths.empty()) {
    result.problems.push_back(folder + ": no files to list");
    return result;
  }
  result.text = std::move(text);
  result.files = paths.size();
  return result;
}

std::string SignDeployFolder(platform::FileSystem& files, const std::string& folder,
                             const std::string& privateKeyPem, std::size_t* listed) {
  // Removing both files on failure keeps a list or signature from an earlier signing from
  // remaining next to a failed one.
  auto fail = [&](std::string why) {
    files.RemoveFile(folder + kManifestFile);
    files.RemoveFile(folder + kManifestSignatureFile);
    return why;
  };
  const ManifestResult manifest = MakeManifest(files, folder);
  if (!manifest.ok()) {
    std::string why = "the folder cannot be listed:";
    for (const std::string& problem : manifest.problems) why += "\n" + problem;
    return fail(why);
  }
  const std::string signature = SignSha256(privateKeyPem, manifest.text);
  if (signature.empty()) return fail("the manager's key cannot sign");
  // Between the two writes a reader sees a list and a signature that do not match, and refuses them.
  if (platform::FileResult written = files.ReplaceFile(folder + kManifestSignatureFile, signature, 0644);
      !written) {
    return fail(written.error);
  }
  // If this write fails, `fail` also removes the signature written just before.
  if (platform::FileResult written = files.ReplaceFile(folder + kManifestFile, manifest.text, 0644);
      !written) {
    return fail(written.error);
  }
  if (listed) *listed = manifest.files;
  return {};
}

}  // namespace brivak::net
