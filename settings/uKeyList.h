#pragma once
// The list that holds the key assignments in force: entries "name=value",
// unsorted, duplicates allowed, names compared without regard to case.
// Its text form is comma text, the format of the keys text in the settings.
// Entries are CP932 bytes; a double-byte character is always taken whole, so
// its second byte is never read as a comma, a space, a quote or an "=".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TKeyList {
public:
  // Clears the list and splits `text` into entries:
  // - bytes 1..32 at the start are skipped;
  // - an entry starting with a double quote runs to the next lone quote, a
  //   doubled quote inside stands for one, the enclosing quotes are dropped
  //   (an unclosed quote runs to the end of the text, keeping every byte);
  // - any other entry runs up to a comma or a byte 1..32;
  // - every entry is added, even an empty one;
  // - after an entry, bytes 1..32 are skipped; a comma is consumed with the
  //   bytes 1..32 that follow it, and a comma that is the very last byte adds
  //   one more, empty, entry.
  // A NUL byte ends the text.
  void SetCommaText(std::string_view text);

  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string &Strings(int index) const { return FItems.at(static_cast<size_t>(index)); }
  // Before the first "=", or empty when the entry has none.
  std::string Names(int index) const;
  // After the first "=", or empty when the entry has none.
  std::string Values(int index) const;
  // The first entry whose name equals `name` (ASCII letters compared without
  // case; double-byte characters compared exactly), or -1. Entries without
  // "=" have no name and are never found.
  int IndexOfName(std::string_view name) const;
  // The value of IndexOfName(name), or empty.
  std::string ValueOf(std::string_view name) const;
  // The command letter for a pressed key byte: the first byte of the name of
  // the first entry (in list order) whose name's value starts with `key`; the
  // value of a name is that of its first entry. Entries with an empty name or
  // value match nothing; with no match the key itself. One pass over the list.
  uint8_t CommandLetter(uint8_t key) const;

private:
  std::vector<std::string> FItems;
};

// Index of the first `wanted` byte in `text` that is not the second byte of a
// double-byte character, or npos.
size_t FindCp932Byte(std::string_view text, char wanted);
