#pragma once
// File-system questions the program asks, on path bytes exactly as given.

#include <string>

// True when a regular file exists at path, links followed (relative paths
// resolve against the current directory). Folders, pipes and devices are no
// files: opening a pipe to play it would block until someone writes to it.
bool FileExists(const std::string &path);

// The full path of the running executable; empty when it cannot be read.
std::string ExecutablePath();

// path with the text from the last full stop of its file name on replaced by
// ext; a name without a full stop gets ext appended.
std::string ChangeFileExt(const std::string &path, const std::string &ext);
