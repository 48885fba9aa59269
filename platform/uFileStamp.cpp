/*
 * Builds the whole stamp from one stat call, so its fields belong to the same reading.
 */
#include "platform/uFileStamp.h"

#include <sys/stat.h>

namespace {
// Seconds are widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
int64_t Nanoseconds(const timespec &time) { return int64_t{time.tv_sec} * 1000000000 + time.tv_nsec; }
} // namespace

std::optional<TFileStamp> StampOf(const std::string &path) {
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0)
    return std::nullopt;
  return TFileStamp{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                    static_cast<int64_t>(status.st_size), Nanoseconds(status.st_mtim),
                    Nanoseconds(status.st_ctim)};
}
