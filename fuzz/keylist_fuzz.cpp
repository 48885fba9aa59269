// The keys text: comma text from the settings file split into assignments,
// then every key byte translated into a command letter through them.

#include "fuzz/FuzzCheck.h"
#include "settings/uKeyList.h"

#include <set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input = FuzzInput(data, size);
  TKeyList list;
  list.SetCommaText(input);
  // Each byte starts at most one entry; a last comma adds one more.
  FuzzCheck(static_cast<size_t>(list.Count()) <= input.size() + 1, "at most one entry per byte");

  for (int i = 0; i < list.Count(); ++i) {
    const std::string &entry = list.Strings(i);
    const std::string name = list.Names(i);
    const std::string value = list.Values(i);
    if (FindCp932Byte(entry, '=') == std::string::npos) {
      FuzzCheck(name.empty() && value.empty(), "an entry without = has neither name nor value");
      continue;
    }
    FuzzCheck(name + "=" + value == entry, "name, = and value make up the entry");
  }

  // The lookups by name, and the translation against the rule as first
  // written: for each entry, the value of the first entry of its name.
  // (Quadratic, so only on short lists; keys that start no value translate
  // to themselves under both.)
  if (list.Count() > 64)
    return 0;
  std::vector<std::string> nameValue; // per entry: the value of the first entry of its name
  for (int i = 0; i < list.Count(); ++i) {
    const std::string name = list.Names(i);
    nameValue.push_back(name.empty() ? std::string() : list.ValueOf(name));
    if (name.empty())
      continue;
    const int first = list.IndexOfName(name);
    FuzzCheck(first >= 0 && first <= i, "a name is found at or before its entry");
  }
  std::set<int> keys = {0, 'E', 0x81};
  for (int i = 0; i < list.Count(); ++i)
    if (!list.Values(i).empty())
      keys.insert(static_cast<uint8_t>(list.Values(i)[0]));
  for (const int key : keys) {
    int expected = key;
    for (int i = 0; i < list.Count(); ++i) {
      if (!nameValue[i].empty() && static_cast<uint8_t>(nameValue[i][0]) == key) {
        expected = static_cast<uint8_t>(list.Names(i)[0]);
        break;
      }
    }
    FuzzCheck(list.CommandLetter(static_cast<uint8_t>(key)) == expected, "translation follows the first entry of each name");
  }
  return 0;
}
