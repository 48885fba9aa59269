#pragma once
// Filters the entries of a play list: only paths of existing files stay, and
// their file names make the lines of the overlay.

#include <string>

class TStringList;

class TPlayListCreate {
public:
  // Keeps only the entries that name an existing regular file (links
  // followed; relative paths from the current directory), in their order,
  // duplicates included.
  void RemoveMissing(TStringList &List);
  // Filters List as RemoveMissing does, then gives the file-name part of
  // every kept entry, each followed by CR LF; empty when none is kept.
  std::string GetFileNames(TStringList &List);
};
