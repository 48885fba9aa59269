/*
 * Wraps POSIX calls that test, read and locate files, next to helpers that cut paths as plain text
 * without touching the disk. ReadWholeFile keeps its descriptor in a TFileDescriptor, so a throw
 * midway still closes it. Its failures become EFileOpenError, while failed system calls in the
 * other functions give false or an empty string.
 */
#include "platform/uFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileExists(const std::string &path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {
// Closes a descriptor with its owner.
class TFileDescriptor {
public:
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0)
      close(FFd);
  }
  TFileDescriptor(const TFileDescriptor &) = delete;
  TFileDescriptor &operator=(const TFileDescriptor &) = delete;
  int Get() const { return FFd; }

private:
  int FFd;
};

[[noreturn]] void ThrowOpenError(const std::string &path, int error) {
  throw EFileOpenError("Cannot open file \"" + path + "\". " + std::strerror(error));
}
} // namespace

std::string ReadWholeFile(const std::string &path) {
  const TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0)
    ThrowOpenError(path, errno);
  std::string bytes;
  struct stat info {};
  // The size only reserves memory. The loop below goes on until read returns 0, so a file that
  // grows meanwhile or reports size 0 is still read to its end.
  if (fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file.Get(), buffer, sizeof buffer);
    if (got == 0)
      return bytes;
    if (got < 0) {
      // A signal interrupted the call before any byte arrived, so the same read is tried again.
      if (errno == EINTR)
        continue;
      ThrowOpenError(path, errno);
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

bool SetCurrentFolder(const std::string &folder) { return !folder.empty() && chdir(folder.c_str()) == 0; }

std::string FileNamePart(const std::string &path) {
  const std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderPart(const std::string &path) {
  const std::size_t cut = path.rfind('/');
  if (cut == std::string::npos)
    return {};
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

std::string ExecutablePath() {
  std::string buffer(PATH_MAX + 1, '\0');
  // readlink adds no terminator and cuts a long target silently, so a result that fills the buffer
  // counts as too long.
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
  // A full stop before nameStart belongs to a folder: with ext ".txt", /a.b/c becomes /a.b/c.txt,
  // and /a.b/c.d becomes /a.b/c.txt too.
  if (dot == std::string::npos || dot < nameStart)
    return path + ext;
  return path.substr(0, dot) + ext;
}
