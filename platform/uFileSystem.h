#pragma once
// File-system questions the program asks, on path bytes exactly as given.

#include <stdexcept>
#include <string>

class EFileOpenError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// True when a regular file exists at path, links followed (relative paths
// resolve against the current directory). Folders, pipes and devices are no
// files: opening a pipe to play it would block until someone writes to it.
bool FileExists(const std::string &path);

// The whole file's bytes. Throws EFileOpenError, whose text names the file
// and gives the system's reason, when it cannot be opened or read.
std::string ReadWholeFile(const std::string &path);

// Makes folder the process's current directory; false when it cannot be.
bool SetCurrentFolder(const std::string &folder);

// The text after the last "/" of path, or the whole path.
std::string FileNamePart(const std::string &path);
// The text up to the last "/" of path (the root stays "/"); empty when path
// has no "/".
std::string FolderPart(const std::string &path);

// The full path of the running executable; empty when it cannot be read.
std::string ExecutablePath();

// path with the text from the last full stop of its file name on replaced by
// ext; a name without a full stop gets ext appended.
std::string ChangeFileExt(const std::string &path, const std::string &ext);
