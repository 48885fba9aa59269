#pragma once
// What tells one file apart from another at the same path: a file replaced,
// rewritten or removed since the stamp was taken gets another stamp.

#include <cstdint>
#include <optional>
#include <string>

struct TFileStamp {
  uint64_t Device = 0, Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0, ChangedNs = 0;
  bool operator==(const TFileStamp &) const = default;
};

// The stamp of the file at `path` (symbolic links followed); none when there
// is no such file.
std::optional<TFileStamp> StampOf(const std::string &path);
