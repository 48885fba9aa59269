/*
 * Answers permission and path questions with fresh system calls, keeping no state between them.
 * The permission and link-count checks turn a failed call into false or 0, while link resolution
 * and folder creation throw through ThrowErrno. FolderOfPath serves both of those: it anchors
 * relative link targets and drives the climb to missing parents.
 */
#include "platform/uFileAccess.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The same bound the kernel puts on a chain of links in one path.
constexpr int MaxLinksFollowed = 40;

[[noreturn]] void ThrowErrno(int error, const std::string &what, const std::string &path) {
  throw std::system_error(error, std::generic_category(), what + " \"" + path + "\"");
}

// The target of the link at path; false when path is no link (or is missing).
bool ReadLinkTarget(const std::string &path, std::string &target) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
    return false;
  // One byte more than the target's length tells a full read from a cut one: a 10-byte target gets
  // an 11-byte buffer, readlink returns 10, and 10 < 11 ends the loop. Some file systems report
  // size 0 for a link, hence the 4096.
  std::string buffer(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096, '\0');
  for (;;) {
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0)
      ThrowErrno(errno, "cannot read the link", path);
    if (static_cast<size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2); // the link changed size since lstat
  }
}

} // namespace

bool CanCreateFilesIn(const std::string &folder) {
  struct stat info {};
  // AT_EACCESS tests the effective user and group, the ones that count when a file is really
  // opened; plain access would test the real ones.
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool CanWriteExistingFile(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

unsigned long HardLinkCount(const std::string &path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<unsigned long>(info.st_nlink) : 0;
}

std::string ResolveSymbolicLinks(const std::string &path) {
  std::string current = path;
  std::string target;
  for (int followed = 0; ReadLinkTarget(current, target); ++followed) {
    if (followed == MaxLinksFollowed)
      ThrowErrno(ELOOP, "too many symbolic links at", path);
    // A link /a/b holding "c/d" leads to /a/c/d, and one holding "/x" leads to /x.
    current = !target.empty() && target.front() == '/' ? target : FolderOfPath(current) + "/" + target;
  }
  return current;
}

std::string FolderOfPath(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void CreateFolders(const std::string &folder, mode_t mode) {
  struct stat info {};
  if (folder.empty() || stat(folder.c_str(), &info) == 0)
    return;
  const std::string parent = FolderOfPath(folder);
  // "/" and "." are their own parents, so the recursion ends there.
  if (parent != folder)
    CreateFolders(parent, mode);
  // EEXIST is accepted because another process may create the folder between the stat above and
  // this call.
  if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
    ThrowErrno(errno, "cannot create the folder", folder);
}

std::string UserConfigHome() {
  const char *configured = std::getenv("XDG_CONFIG_HOME");
  if (configured && configured[0] == '/')
    return configured;
  std::string home;
  if (const char *variable = std::getenv("HOME"); variable && variable[0])
    home = variable;
  else if (const passwd *entry = getpwuid(geteuid()); entry && entry->pw_dir)
    home = entry->pw_dir;
  return home.empty() ? std::string() : home + "/.config";
}
