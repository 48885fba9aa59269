#pragma once
// Where this process may write, where a symbolic link leads, and the user's
// configuration folder: the questions behind choosing and saving the
// settings file.

#include <string>
#include <sys/types.h>

// True when this process may create a file in folder (write and search
// permission on a writable file system).
bool CanCreateFilesIn(const std::string &folder);

// True when a regular file exists at path and this process may write it.
bool CanWriteExistingFile(const std::string &path);

// How many names (hard links) the file at path has; 0 when there is none.
unsigned long HardLinkCount(const std::string &path);

// The path a write to path reaches: symbolic links are followed, a chain of
// them too, and a relative target is taken from its link's folder. A path that
// is no link comes back unchanged; a link to a missing file gives that
// missing file. Throws std::system_error on a loop of links (ELOOP).
std::string ResolveSymbolicLinks(const std::string &path);

// The folder part of path: "." for a bare name, "/" for a name in the root.
std::string FolderOfPath(const std::string &path);

// Creates folder and every missing parent with mode (less the umask);
// nothing when it exists. Throws std::system_error naming the folder.
void CreateFolders(const std::string &folder, mode_t mode);

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else the home folder's ".config" ($HOME, else the password database).
// Empty when no home folder is known.
std::string UserConfigHome();
