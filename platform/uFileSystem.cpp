#include "platform/uFileSystem.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

bool FileExists(const std::string &path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ExecutablePath() {
  std::string buffer(PATH_MAX + 1, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
    return {}; // unreadable, or longer than a path can be
  buffer.resize(static_cast<size_t>(length));
  // The kernel marks an executable replaced while it runs; its path is the same.
  const std::string deleted = " (deleted)";
  if (buffer.size() > deleted.size() && buffer.compare(buffer.size() - deleted.size(), deleted.size(), deleted) == 0)
    buffer.resize(buffer.size() - deleted.size());
  return buffer;
}

std::string ChangeFileExt(const std::string &path, const std::string &ext) {
  const size_t nameStart = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart)
    return path + ext;
  return path.substr(0, dot) + ext;
}
