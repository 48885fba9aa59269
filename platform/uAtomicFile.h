#pragma once
// Whole-file reads and crash-safe whole-file writes.

#include <cstddef>
#include <string>
#include <string_view>

// Replaces the file at `path` with `bytes` so that the file is, at every moment
// and after a crash, either all old or all new: the bytes go to a temporary
// file in the same folder, are flushed to the disk and then renamed over the
// old file. The old file's permission bits are kept, and its owner and group
// where this process may give them; a new file gets 0644 less the umask. Throws std::system_error (the failing step and the path in
// its text); the temporary file is removed then and the old file is unchanged.
void WriteFileAtomically(const std::string &path, std::string_view bytes);

// Removes what earlier saves to `path` left behind when they were killed:
// regular files beside it (and beside the file a link at `path` leads to)
// named exactly like the temporary files of WriteFileAtomically. Anything
// else, and any failure, is left alone.
void RemoveStaleTemporaryFiles(const std::string &path);

// Reads the whole file at `path` into `bytes`. Returns false, with `bytes`
// empty, when there is no file at `path`; throws std::system_error when there
// is one that cannot be read (no permission, an I/O error), when it is not a
// regular file once links are followed (a folder, a named pipe, a device),
// or when it holds more than maxBytes. Never waits for a writer.
bool ReadWholeFile(const std::string &path, std::string &bytes, size_t maxBytes);

// Overwrites the existing regular file at `path` with `bytes` through the
// file itself, for a file whose folder takes no new file (so no temporary
// file can be made beside it) or whose other names must see the new content.
// `filler` is a byte the file's readers take as nothing at its end (white
// space after an XML document's root element): a longer content first claims
// its room with filler after the old one, then the new content, filled up to
// the old length when it is shorter, replaces the old in one write, and the
// filler is cut off once that is flushed to the disk. So a process killed at
// any moment leaves the old content or the new one, followed by filler or
// not (a kill stops a write only between pages of memory: a file of one page,
// 4 kB, is written whole or not at all). No room (a full disk, a quota, a file
// size limit) throws with the old content whole. Unlike WriteFileAtomically,
// a power failure in the middle may still leave a mixture. The file keeps its
// owner, permissions and links. Throws std::system_error.
void WriteFileInPlace(const std::string &path, std::string_view bytes, char filler);
