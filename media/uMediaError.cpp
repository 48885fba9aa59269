#include "media/uMediaError.h"

#include <cstdio>

namespace {

constexpr size_t MaxTextBytes = 255;

// Cuts UTF-8 text to at most MaxTextBytes without splitting a character: a cut
// inside a multi-byte sequence would leave an invalid byte for the message box.
std::string CutText(const std::string &text) {
  if (text.size() <= MaxTextBytes)
    return text;
  size_t end = MaxTextBytes;
  // Step back over continuation bytes (10xxxxxx) to the start of the character
  // that the cut would split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

std::string FormatMessage(const std::string &text, uint32_t code) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, " ($%X).", static_cast<unsigned>(code));
  return CutText(text) + suffix;
}

} // namespace

EDirectShowException::EDirectShowException(const std::string &text, uint32_t code)
    : std::runtime_error(FormatMessage(text, code)), FCode(code) {}
