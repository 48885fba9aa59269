/*
 * Stores entries in a vector and joins or splits them as one text; nothing is escaped, so only
 * entries free of CR, LF and NUL come back unchanged.
 */
#include "lists/uStringList.h"

#include <algorithm>

namespace {
std::string IndexMessage(int index) {
  return "List index out of bounds (" + std::to_string(index) + ")";
}
} // namespace

EStringListError::EStringListError(int index) : std::out_of_range(IndexMessage(index)) {}

int TStringList::Count() const { return static_cast<int>(FItems.size()); }

const std::string &TStringList::Strings(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError(index);
  return FItems[static_cast<std::size_t>(index)];
}

void TStringList::Add(const std::string &entry) { FItems.push_back(entry); }

void TStringList::Clear() { FItems.clear(); }

std::string TStringList::Text() const {
  std::string text;
  for (const std::string &entry : FItems) {
    text += entry;
    text += "\r\n";
  }
  return text;
}

void TStringList::SetText(std::string_view text) {
  // The old entries go before text is read, so text must not view an entry of this list.
  Clear();
  text = text.substr(0, text.find('\0'));
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A last line without an end gives npos, cut here to the size; "a\r\n\r\nb" gives "a", "" and
    // "b".
    const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    FItems.emplace_back(text.substr(pos, end - pos));
    pos = end;
    // At most one CR, then at most one LF: CR LF is one line end, LF CR two.
    if (pos < text.size() && text[pos] == '\r')
      ++pos;
    if (pos < text.size() && text[pos] == '\n')
      ++pos;
  }
}
