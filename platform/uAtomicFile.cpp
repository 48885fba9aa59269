#include "platform/uAtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowErrno(int error, const std::string &what, const std::string &path) {
  throw std::system_error(error, std::generic_category(), what + " \"" + path + "\"");
}

// A file descriptor closed with its owner.
class TFileDescriptor {
public:
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  ~TFileDescriptor() { Close(); }
  TFileDescriptor(const TFileDescriptor &) = delete;
  TFileDescriptor &operator=(const TFileDescriptor &) = delete;
  int Get() const { return FFd; }
  // Closes now, so that a failing close can be reported; returns errno or 0.
  int Close() {
    if (FFd < 0)
      return 0;
    const int rc = close(FFd);
    FFd = -1;
    return rc == 0 ? 0 : errno;
  }

private:
  int FFd;
};

// A temporary file's name: the target's, ".tmp", six of these letters.
const std::string_view TemporaryInfix = ".tmp";
const std::string_view TemporaryLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t TemporarySuffixLength = 6;

// Creates a new file named `target` + ".tmp" + six random letters and returns
// its descriptor; the name goes to `path`. Our own O_EXCL loop instead of
// mkstemp: the file is created with 0644 and the kernel applies the umask,
// which a process cannot read without changing it.
int CreateTemporaryFile(const std::string &target, std::string &path) {
  std::random_device seed;
  std::minstd_rand random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = target + std::string(TemporaryInfix);
    for (size_t i = 0; i < TemporarySuffixLength; ++i)
      path += TemporaryLetters[random() % TemporaryLetters.size()];
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0)
      return fd;
    if (errno != EEXIST)
      break;
  }
  const int error = errno;
  path.clear();
  ThrowErrno(error, "cannot create a temporary file for", target);
}

// An open folder listing, closed with its owner.
struct TDirCloser {
  void operator()(DIR *dir) const { closedir(dir); }
};
using TDir = std::unique_ptr<DIR, TDirCloser>;

// The temporary file of one save: created next to the target, removed again
// unless it was renamed into place.
class TTemporaryFile {
public:
  explicit TTemporaryFile(const std::string &target) : FFd(CreateTemporaryFile(target, FPath)) {}
  ~TTemporaryFile() {
    FFd.Close();
    if (!FPath.empty())
      unlink(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile &) = delete;
  TTemporaryFile &operator=(const TTemporaryFile &) = delete;

  TFileDescriptor &Fd() { return FFd; }
  const std::string &Path() const { return FPath; }
  // After a successful rename the name belongs to the target.
  void Release() { FPath.clear(); }

private:
  std::string FPath; // declared first: the constructor of FFd fills it
  TFileDescriptor FFd;
};

// Writes all of bytes at offset; returns 0 or the errno of the failing write.
int WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    offset += written;
  }
  return 0;
}

void WriteAll(int fd, std::string_view bytes, const std::string &path) {
  if (const int error = WriteAllAt(fd, bytes, 0))
    ThrowErrno(error, "cannot write", path);
}

// Claims the room a longer content needs by writing filler after the old
// content, before a byte of it is overwritten: a full disk, a quota or a file
// size limit fails here, with the file cut back to its old length. Until
// then the file is the old content and filler, which reads as the old one.
void ClaimRoom(int fd, off_t oldLength, size_t newLength, char filler, const std::string &path) {
  if (static_cast<off_t>(newLength) <= oldLength)
    return;
  const std::string room(newLength - static_cast<size_t>(oldLength), filler);
  const int error = WriteAllAt(fd, room, oldLength);
  if (error == 0)
    return;
  if (ftruncate(fd, oldLength) != 0)
    ThrowErrno(errno, "cannot cut back to its old length", path);
  ThrowErrno(error, "no room for the new content of", path);
}

bool IsTemporaryNameOf(std::string_view name, std::string_view targetName) {
  if (name.size() != targetName.size() + TemporaryInfix.size() + TemporarySuffixLength ||
      name.substr(0, targetName.size()) != targetName ||
      name.substr(targetName.size(), TemporaryInfix.size()) != TemporaryInfix)
    return false;
  return name.find_first_not_of(TemporaryLetters, targetName.size() + TemporaryInfix.size()) ==
         std::string_view::npos;
}

std::string FolderOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself durable. Some file systems refuse fsync on a
// folder; the new content is complete either way, so that is not an error.
void SyncFolder(const std::string &folder) {
  TFileDescriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0)
    fsync(fd.Get());
}

// Gives the temporary file the old file's owner and group where this process
// may (root; a user for a group of their own), then its permission bits:
// after the owner, since a change of owner clears the set-user-ID bit.
void TakeOverOwnerAndMode(int fd, const struct stat &old, const std::string &temporaryPath) {
  if (fchown(fd, old.st_uid, old.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Not permitted: the new file is this user's, as any file they make is.
  }
  if (fchmod(fd, old.st_mode & 07777) != 0)
    ThrowErrno(errno, "cannot set the permissions of", temporaryPath);
}

} // namespace

void WriteFileAtomically(const std::string &path, std::string_view bytes) {
  TTemporaryFile temporary(path);
  struct stat old {};
  if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    TakeOverOwnerAndMode(temporary.Fd().Get(), old, temporary.Path());
  WriteAll(temporary.Fd().Get(), bytes, temporary.Path());
  if (fsync(temporary.Fd().Get()) != 0)
    ThrowErrno(errno, "cannot flush", temporary.Path());
  if (const int error = temporary.Fd().Close())
    ThrowErrno(error, "cannot close", temporary.Path());
  if (rename(temporary.Path().c_str(), path.c_str()) != 0)
    ThrowErrno(errno, "cannot replace", path);
  temporary.Release();
  SyncFolder(FolderOf(path));
}

namespace {

void RemoveStaleTemporaryFilesBeside(const std::string &path) {
  const std::string folder = FolderOf(path);
  const std::string targetName = path.substr(path.find_last_of('/') + 1);
  TDir entries(opendir(folder.c_str()));
  if (!entries || targetName.empty())
    return;
  const int folderFd = dirfd(entries.get());
  while (const dirent *entry = readdir(entries.get())) {
    struct stat info {};
    // Only files: a folder or a link that happens to carry such a name is not ours.
    if (IsTemporaryNameOf(entry->d_name, targetName) &&
        fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      unlinkat(folderFd, entry->d_name, 0);
  }
}

} // namespace

void RemoveStaleTemporaryFiles(const std::string &path) {
  RemoveStaleTemporaryFilesBeside(path);
  // A save through a link may have written beside the file it leads to.
  std::unique_ptr<char, decltype(&free)> target(realpath(path.c_str(), nullptr), &free);
  if (target && path != target.get())
    RemoveStaleTemporaryFilesBeside(target.get());
}

bool ReadWholeFile(const std::string &path, std::string &bytes, size_t maxBytes) {
  bytes.clear();
  // Without blocking: opening a named pipe for reading would otherwise wait
  // for a writer that may never come.
  TFileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) {
    if (errno == ENOENT)
      return false;
    ThrowErrno(errno, "cannot open", path);
  }
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0)
    ThrowErrno(errno, "cannot examine", path);
  if (!S_ISREG(info.st_mode))
    ThrowErrno(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "cannot read what is not a regular file,", path);
  char buffer[65536];
  for (;;) {
    // One byte more than allowed tells a file that is too large.
    const size_t wanted = std::min(sizeof buffer, maxBytes + 1 - bytes.size());
    const ssize_t got = read(fd.Get(), buffer, wanted);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      const int error = errno;
      bytes.clear();
      ThrowErrno(error, "cannot read", path);
    }
    if (got == 0)
      return true;
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > maxBytes) {
      bytes.clear();
      ThrowErrno(EFBIG, "cannot read a file larger than " + std::to_string(maxBytes) + " bytes,", path);
    }
  }
}

void WriteFileInPlace(const std::string &path, std::string_view bytes, char filler) {
  // Non-blocking, so that a named pipe in the file's place cannot hold the
  // program; anything but a regular file is refused below.
  TFileDescriptor fd(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0)
    ThrowErrno(errno, "cannot open", path);
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0)
    ThrowErrno(errno, "cannot examine", path);
  if (!S_ISREG(info.st_mode))
    ThrowErrno(EINVAL, "not a regular file:", path);
  ClaimRoom(fd.Get(), info.st_size, bytes.size(), filler, path);
  // One write turns the old content into the new one, filled up to the old
  // length when it is shorter: nothing needs cutting before it is whole.
  std::string content(bytes);
  if (static_cast<off_t>(content.size()) < info.st_size)
    content.resize(static_cast<size_t>(info.st_size), filler);
  WriteAll(fd.Get(), content, path);
  if (fsync(fd.Get()) != 0)
    ThrowErrno(errno, "cannot flush", path);
  // The filler goes once the new content is on the disk; a file left with
  // it reads the same.
  if (content.size() > bytes.size() && ftruncate(fd.Get(), static_cast<off_t>(bytes.size())) != 0)
    ThrowErrno(errno, "cannot cut to length", path);
  if (const int error = fd.Close())
    ThrowErrno(error, "cannot close", path);
}
