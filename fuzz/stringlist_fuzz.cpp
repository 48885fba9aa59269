// The string list's text form, through which whole play queues are copied:
// any bytes split into lines without line-end bytes in them, nothing lost
// but the line ends, and a list's own text splits into the same list again.

#include "fuzz/FuzzCheck.h"
#include "lists/uStringList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input = FuzzInput(data, size);
  TStringList list;
  list.SetText(input);

  const std::string beforeNul = input.substr(0, input.find('\0'));
  std::string withoutLineEnds;
  for (const char c : beforeNul)
    if (c != '\r' && c != '\n')
      withoutLineEnds += c;
  std::string joined;
  for (int i = 0; i < list.Count(); ++i) {
    const std::string &entry = list.Strings(i);
    FuzzCheck(entry.find_first_of("\r\n") == std::string::npos, "no line end inside an entry");
    joined += entry;
  }
  FuzzCheck(joined == withoutLineEnds, "the entries hold every byte but the line ends");
  FuzzCheck(static_cast<size_t>(list.Count()) <= beforeNul.size(), "at most one entry per byte");

  TStringList again;
  again.SetText(list.Text());
  FuzzCheck(again.Count() == list.Count(), "a list's text gives as many entries");
  for (int i = 0; i < list.Count(); ++i)
    FuzzCheck(again.Strings(i) == list.Strings(i), "a list's text gives the same entries");
  return 0;
}
