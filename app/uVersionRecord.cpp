// The executable's version record, read back from the file by the about box
// (platform/uVersionInfo). The numbers come from the CMake project version.
#include "platform/uVersionInfo.h"

#include <cstdint>

namespace {

struct TVersionNote {
  uint32_t NameSize;
  uint32_t DescriptionSize;
  uint32_t Type;
  char Name[8];
  uint16_t Numbers[4];
};

[[gnu::used, gnu::section(".note.pravon.version"), gnu::aligned(4)]] const TVersionNote VersionNote = {
    7, 8, VersionNoteType, "Pravon",
    {PRAVON_VERSION_MAJOR, PRAVON_VERSION_MINOR, PRAVON_VERSION_RELEASE, PRAVON_VERSION_BUILD}};

} // namespace
