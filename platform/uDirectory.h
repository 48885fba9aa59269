#pragma once
// Directory listing by wildcard, on path bytes exactly as given.

#include <string>
#include <vector>

// The names in `folder` (the current directory when empty) that match the
// shell wildcard (`*`, `?`, `[...]`) with letter case ignored. Every kind of
// entry counts (files, sub-folders, hidden names) except "." and "..". The
// order is whatever the file system delivers. A folder that cannot be read
// gives no names.
std::vector<std::string> MatchDirectoryEntries(const std::string &folder,
                                               const std::string &wildcard);
