#include "lists/uNaturalOrder.h"

#include <algorithm>

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// ASCII upper case to lower case; every other byte stays (multi-byte
// characters are compared by their bytes).
unsigned char Folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

std::size_t DigitRunEnd(std::string_view s, std::size_t pos) {
  while (pos < s.size() && IsDigit(s[pos]))
    ++pos;
  return pos;
}

// Compares two runs of digits by value, without converting (runs may be longer
// than any integer type): fewer significant digits is smaller, then digit by digit.
int CompareNumbers(std::string_view x, std::string_view y) {
  x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
  y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
  if (x.size() != y.size())
    return x.size() < y.size() ? -1 : 1;
  return x.compare(y);
}

int CompareNatural(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::size_t endA = DigitRunEnd(a, i), endB = DigitRunEnd(b, j);
      if (const int order = CompareNumbers(a.substr(i, endA - i), b.substr(j, endB - j)))
        return order;
      i = endA;
      j = endB;
      continue;
    }
    const unsigned char x = Folded(a[i]), y = Folded(b[j]);
    if (x != y)
      return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size())
    return 1;
  return j < b.size() ? -1 : 0;
}
} // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  if (const int order = CompareNatural(a, b))
    return order < 0;
  return a < b;
}
