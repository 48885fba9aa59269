// The settings file: whatever bytes lie at the settings path, the store
// either refuses them (and leaves the file as it was) or loads them; a file
// with a value it cannot read is never saved over; any other is read, has
// every value written back, is saved (or, when its encoding cannot hold what
// the store adds, refused and left as it was) and loads again with the same
// values, and the same again writes the same bytes.

#include "fuzz/FuzzCheck.h"
#include "settings/IniSetting.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// One private folder for the whole run, in memory when the system has a
// memory file system: every input is saved, and saves flush to the disk.
class TScratchFolder {
public:
  TScratchFolder() {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "pravon-fuzz.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      std::abort();
    FPath = pattern;
  }
  ~TScratchFolder() {
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
  }
  fs::path File() const { return FPath / "pravon2.xml"; }

private:
  fs::path FPath;
};

std::string ReadBytes(const fs::path &path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every value, in the order start-up reads them.
using TValues = std::tuple<int, int, int, int, std::string, int>;

bool ReadEveryValue(TIniSet &store, TValues &values) {
  try {
    values = TValues{store.Top(), store.Left(), store.Width(), store.Height(), store.Keys(), store.Sound()};
    return true;
  } catch (const ESettingsError &) {
    return false;
  }
}

void WriteEveryValue(TIniSet &store, const TValues &values) {
  store.SetTop(std::get<0>(values));
  store.SetLeft(std::get<1>(values));
  store.SetWidth(std::get<2>(values));
  store.SetHeight(std::get<3>(values));
  store.SetKeys(std::get<4>(values));
  store.SetSound(std::get<5>(values));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const TScratchFolder folder;
  const fs::path path = folder.File();
  const std::string input = FuzzInput(data, size);
  WriteBytes(path, input);

  std::unique_ptr<TIniSet> store;
  try {
    store = std::make_unique<TIniSet>(path.string());
  } catch (const ESettingsError &) {
    FuzzCheck(ReadBytes(path) == input, "a refused file is left as it was");
    return 0;
  }
  TValues values;
  if (!ReadEveryValue(*store, values)) {
    store->Save();
    FuzzCheck(ReadBytes(path) == input, "a file with an unreadable value is left as it was");
    return 0;
  }
  WriteEveryValue(*store, values);
  try {
    store->Save();
  } catch (const ESettingsError &) {
    // An encoding that cannot hold a name the store adds: nothing written.
    FuzzCheck(ReadBytes(path) == input, "a file that cannot be saved is left as it was");
    return 0;
  }
  const std::string saved = ReadBytes(path);

  TIniSet reloaded(path.string()); // a saved file must load: an error here is a finding
  TValues again;
  FuzzCheck(ReadEveryValue(reloaded, again), "every value of a saved file can be read");
  FuzzCheck(again == values, "a saved file reads back the values written");
  WriteEveryValue(reloaded, again);
  reloaded.Save();
  FuzzCheck(ReadBytes(path) == saved, "writing the same values into a saved file and saving changes nothing");
  return 0;
}
