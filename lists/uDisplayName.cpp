/*
 * Decodes the whole name first, then swaps control characters in place, one UTF-16 unit for one.
 */
#include "lists/uDisplayName.h"

#include <QFile>

namespace {
constexpr char16_t ControlPictures = 0x2400;
constexpr char16_t DeletePicture = 0x2421;
} // namespace

QString DisplayName(const std::string &bytes) {
  QString text = QFile::decodeName(QByteArray::fromStdString(bytes));
  for (QChar &c : text) {
    const char16_t code = c.unicode();
    // The pictures follow the order of the codes: 0x1B gives 0x2400 + 0x1B = 0x241B.
    if (code < 0x20)
      c = QChar(static_cast<char16_t>(ControlPictures + code));
    else if (code == 0x7F)
      c = QChar(DeletePicture);
    else if (code >= 0x80 && code < 0xA0)
      c = QChar::ReplacementCharacter;
  }
  return text;
}
