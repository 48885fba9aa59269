#pragma once
// File-system questions the program asks, on path bytes exactly as given.

#include <string>

// True when something other than a folder exists at path (relative paths
// resolve against the current directory). An empty path is no file.
bool FileExists(const std::string &path);

// The full path of the running executable.
std::string ExecutablePath();

// path with the text from the last full stop of its file name on replaced by
// ext; a name without a full stop gets ext appended.
std::string ChangeFileExt(const std::string &path, const std::string &ext);
