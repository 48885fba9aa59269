/*
 * Reads the version numbers out of an ELF executable's bytes without loading it. ReadFileVersion
 * goes from the file header to the section table, then to the section names, and by name to the
 * note that holds the numbers. A failed read or check on the way gives an empty result.
 */
#include "platform/uVersionInfo.h"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

class TFileDescriptor {
public:
  explicit TFileDescriptor(const std::string &path) : FFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TFileDescriptor() {
    if (FFd >= 0)
      close(FFd);
  }
  TFileDescriptor(const TFileDescriptor &) = delete;
  TFileDescriptor &operator=(const TFileDescriptor &) = delete;
  bool Valid() const { return FFd >= 0; }
  bool ReadAt(void *buffer, size_t size, uint64_t offset) const {
    return pread(FFd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
  }

private:
  int FFd;
};

// Sections larger than this are not what we look for.
constexpr uint64_t MaxSectionSize = 1 << 20;

bool ReadSection(const TFileDescriptor &file, const Elf64_Shdr &section, std::vector<char> &bytes) {
  // The size is checked before the resize, so a damaged header cannot demand a huge buffer.
  // SHT_NOBITS sections occupy no bytes in the file.
  if (section.sh_size > MaxSectionSize || section.sh_type == SHT_NOBITS)
    return false;
  bytes.resize(section.sh_size);
  return file.ReadAt(bytes.data(), bytes.size(), section.sh_offset);
}

} // namespace

std::optional<TFileVersion> ReadFileVersion(const std::string &path) {
  TFileDescriptor file(path);
  Elf64_Ehdr header{};
  // The index check also turns away a file without sections, whose e_shnum is 0.
  if (!file.Valid() || !file.ReadAt(&header, sizeof header, 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
    return std::nullopt;

  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!file.ReadAt(sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff))
    return std::nullopt;
  std::vector<char> names;
  if (!ReadSection(file, sections[header.e_shstrndx], names))
    return std::nullopt;

  for (const Elf64_Shdr &section : sections) {
    if (section.sh_name >= names.size())
      continue;
    const char *sectionName = names.data() + section.sh_name;
    // Bounded by the rest of the table, since a damaged one may lack the closing zero.
    const size_t nameLength = strnlen(sectionName, names.size() - section.sh_name);
    if (nameLength != std::strlen(VersionSectionName) ||
        std::memcmp(sectionName, VersionSectionName, nameLength) != 0)
      continue;
    std::vector<char> note;
    const size_t nameSize = std::strlen(VersionNoteName) + 1;
    // A note's name is padded to a multiple of 4: "Pravon" with its zero takes 7 bytes, so the
    // field is 8. After the 12-byte header the numbers start at byte 20, and the section needs at
    // least 28 bytes.
    const size_t nameField = (nameSize + 3) & ~size_t{3};
    if (!ReadSection(file, section, note) || note.size() < sizeof(Elf64_Nhdr) + nameField + 8)
      return std::nullopt;
    Elf64_Nhdr noteHeader{};
    std::memcpy(&noteHeader, note.data(), sizeof noteHeader);
    const char *name = note.data() + sizeof noteHeader;
    if (noteHeader.n_namesz != nameSize || noteHeader.n_descsz < 8 || noteHeader.n_type != VersionNoteType ||
        std::memcmp(name, VersionNoteName, nameSize) != 0)
      return std::nullopt;
    uint16_t numbers[4];
    std::memcpy(numbers, name + nameField, sizeof numbers);
    return TFileVersion{numbers[0], numbers[1], numbers[2], numbers[3]};
  }
  return std::nullopt;
}
