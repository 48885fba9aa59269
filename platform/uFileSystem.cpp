#include "platform/uFileSystem.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

bool FileExists(const std::string &path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ExecutablePath() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0)
    return {};
  buffer.resize(static_cast<size_t>(length));
  return buffer;
}

std::string ChangeFileExt(const std::string &path, const std::string &ext) {
  const size_t nameStart = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart)
    return path + ext;
  return path.substr(0, dot) + ext;
}
