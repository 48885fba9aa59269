#include "settings/uKeyList.h"

#include "platform/uCodePage.h"

#include <unordered_set>

namespace {

constexpr char Quote = '"';

bool IsBlank(unsigned char c) { return c >= 1 && c <= 32; }

// Bytes of the character that starts at `pos`: 2 for a double-byte character
// (1 when the text ends after its lead byte).
size_t CharLength(std::string_view text, size_t pos) {
  if (IsCp932LeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size())
    return 2;
  return 1;
}

size_t SkipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && IsBlank(static_cast<unsigned char>(text[pos])))
    ++pos;
  return pos;
}

// Reads a quoted entry starting at the opening quote at `pos`; leaves `pos`
// after the closing quote.
std::string ReadQuoted(std::string_view text, size_t &pos) {
  std::string entry;
  ++pos;
  while (pos < text.size()) {
    if (text[pos] == Quote) {
      if (pos + 1 < text.size() && text[pos + 1] == Quote) {
        entry += Quote;
        pos += 2;
        continue;
      }
      ++pos;
      return entry;
    }
    const size_t n = CharLength(text, pos);
    entry.append(text.substr(pos, n));
    pos += n;
  }
  return entry;
}

std::string ReadPlain(std::string_view text, size_t &pos) {
  const size_t start = pos;
  while (pos < text.size() && text[pos] != ',' && !IsBlank(static_cast<unsigned char>(text[pos])))
    pos += CharLength(text, pos);
  return std::string(text.substr(start, pos - start));
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Names are equal when they differ only in the case of ASCII letters; the
// bytes of a double-byte character must match exactly (its second byte may
// look like a letter).
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size();) {
    const size_t n = CharLength(a, i);
    if (n == 2) {
      if (a.substr(i, 2) != b.substr(i, 2))
        return false;
    } else if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
      return false;
    }
    i += n;
  }
  return true;
}

// A name with its single-byte letters upper-cased: two names are SameName
// exactly when their folded forms are equal.
std::string FoldedName(std::string_view name) {
  std::string folded;
  for (size_t i = 0; i < name.size();) {
    const size_t n = CharLength(name, i);
    folded += n == 2 ? std::string(name.substr(i, 2)) : std::string(1, AsciiUpper(name[i]));
    i += n;
  }
  return folded;
}

} // namespace

size_t FindCp932Byte(std::string_view text, char wanted) {
  for (size_t pos = 0; pos < text.size(); pos += CharLength(text, pos))
    if (text[pos] == wanted)
      return pos;
  return std::string_view::npos;
}

void TKeyList::SetCommaText(std::string_view text) {
  FItems.clear();
  text = text.substr(0, text.find('\0'));
  size_t pos = SkipBlanks(text, 0);
  while (pos < text.size()) {
    FItems.push_back(text[pos] == Quote ? ReadQuoted(text, pos) : ReadPlain(text, pos));
    pos = SkipBlanks(text, pos);
    if (pos < text.size() && text[pos] == ',') {
      if (pos + 1 == text.size())
        FItems.emplace_back();
      pos = SkipBlanks(text, pos + 1);
    }
  }
}

std::string TKeyList::Names(int index) const {
  const std::string &entry = Strings(index);
  const size_t eq = FindCp932Byte(entry, '=');
  return eq == std::string::npos ? std::string() : entry.substr(0, eq);
}

std::string TKeyList::Values(int index) const {
  const std::string &entry = Strings(index);
  const size_t eq = FindCp932Byte(entry, '=');
  return eq == std::string::npos ? std::string() : entry.substr(eq + 1);
}

int TKeyList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string_view entry = FItems[static_cast<size_t>(i)];
    const size_t eq = FindCp932Byte(entry, '=');
    if (eq != std::string_view::npos && SameName(entry.substr(0, eq), name))
      return i;
  }
  return -1;
}

std::string TKeyList::ValueOf(std::string_view name) const {
  const int index = IndexOfName(name);
  return index < 0 ? std::string() : Values(index);
}

uint8_t TKeyList::CommandLetter(uint8_t key) const {
  // A later entry of a name already met takes its value from the first one,
  // which was tried with that very value already: skipping it keeps the
  // result and makes a key press cost one pass, however long the keys text.
  std::unordered_set<std::string> namesMet;
  for (int i = 0; i < Count(); ++i) {
    const std::string name = Names(i);
    if (name.empty() || !namesMet.insert(FoldedName(name)).second)
      continue;
    const std::string value = Values(i);
    if (!value.empty() && static_cast<uint8_t>(value[0]) == key)
      return static_cast<uint8_t>(name[0]);
  }
  return key;
}
