#pragma once
// The version record that the build writes into the executable: an ELF note
// named "Pravon" in the section ".note.pravon.version" holding four 16-bit
// numbers (major, minor, release, build).

#include <cstdint>
#include <optional>
#include <string>

struct TFileVersion {
  uint16_t Major = 0;
  uint16_t Minor = 0;
  uint16_t Release = 0;
  uint16_t Build = 0;
};

// The record of the file at path; empty when the file has none or cannot be read.
std::optional<TFileVersion> ReadFileVersion(const std::string &path);

inline constexpr const char *VersionSectionName = ".note.pravon.version";
inline constexpr const char *VersionNoteName = "Pravon";
inline constexpr uint32_t VersionNoteType = 1;
