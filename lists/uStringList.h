#pragma once
// An ordered list of byte strings (paths as given, never re-encoded) with the
// CR LF text form through which whole lists are copied.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Reading an entry outside the list; the message names the index asked for.
class EStringListError : public std::out_of_range {
public:
  explicit EStringListError(int index);
};

class TStringList {
public:
  TStringList() = default;
  TStringList(const TStringList &) = default;
  TStringList(TStringList &&) = default;
  TStringList &operator=(const TStringList &) = default;
  TStringList &operator=(TStringList &&) = default;
  virtual ~TStringList() = default;

  int Count() const;
  // Throws EStringListError when index is not in 0..Count()-1.
  const std::string &Strings(int index) const;
  void Add(const std::string &entry);
  void Clear();

  // Every entry followed by CR LF; an empty list gives an empty text.
  std::string Text() const;
  // Clears, then adds one entry per line. A line ends at CR LF, a lone CR or a
  // lone LF (LF CR is two line ends); a last line without an end still counts;
  // a NUL ends the text. Lines are kept as they are, empty ones included.
  void SetText(std::string_view text);

private:
  std::vector<std::string> FItems;
};
