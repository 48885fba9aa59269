// Play lists: any bytes as a play list's text, filtered against a small
// folder of real files. What stays is exactly the lines that name existing
// regular files, in order and as written, and the overlay's lines are their
// file names.

#include "fuzz/FuzzCheck.h"
#include "lists/uPlayListCreate.h"
#include "lists/uStringList.h"
#include "platform/uFileSystem.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// A private folder with a few files, a folder and a link, made current once:
// relative lines of the input can name them.
struct TFixtureFolder {
  TFixtureFolder() {
    char pattern[] = "/tmp/playlist-fuzz-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made)
      std::abort();
    const std::filesystem::path folder(made);
    for (const char *name : {"a.mpg", "b.avi", "c d.wmv", "x"})
      std::ofstream(folder / name) << "clip";
    std::filesystem::create_directory(folder / "sub");
    std::ofstream(folder / "sub" / "a.mpg") << "clip";
    std::filesystem::create_symlink("a.mpg", folder / "link.mpg");
    std::filesystem::create_symlink("missing", folder / "dangling.mpg");
    if (chdir(made) != 0)
      std::abort();
    Folder = folder;
  }
  ~TFixtureFolder() {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(Folder, ignored);
  }
  std::filesystem::path Folder;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const TFixtureFolder folder;
  TStringList lines;
  lines.SetText(FuzzInput(data, size));
  TStringList kept = lines;
  TStringList names;
  names.SetText(TPlayListCreate().GetFileNames(kept));

  FuzzCheck(names.Count() == kept.Count(), "one overlay line per kept entry");
  int next = 0; // kept entries are the existing files among the lines, in order
  for (int i = 0; i < lines.Count(); ++i) {
    if (!FileExists(lines.Strings(i)))
      continue;
    FuzzCheck(next < kept.Count(), "every existing file is kept");
    FuzzCheck(kept.Strings(next) == lines.Strings(i), "kept entries are the lines as written");
    FuzzCheck(names.Strings(next) == FileNamePart(lines.Strings(i)), "overlay lines are the file names");
    ++next;
  }
  FuzzCheck(next == kept.Count(), "nothing but existing files is kept");
  return 0;
}
