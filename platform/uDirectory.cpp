/*
 * Walks one folder with opendir and readdir and keeps the names fnmatch accepts, while a
 * unique_ptr with a closing deleter releases the stream on every return.
 */
#include "platform/uDirectory.h"

#include <dirent.h>
#include <fnmatch.h>
#include <memory>

namespace {
struct TDirCloser {
  void operator()(DIR *dir) const { closedir(dir); }
};
using TDir = std::unique_ptr<DIR, TDirCloser>;
} // namespace

std::vector<std::string> MatchDirectoryEntries(const std::string &folder,
                                               const std::string &wildcard) {
  std::vector<std::string> names;
  // opendir fails on an empty string, so an empty folder is turned into "." first.
  TDir dir(opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir)
    return names;
  // No FNM_PERIOD: names that start with a dot (hidden) match like any other.
  while (const dirent *entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    if (fnmatch(wildcard.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
      names.push_back(name);
  }
  return names;
}
