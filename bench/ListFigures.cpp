/*
 * Builds a folder and a play list on disk and in memory, then times our code and a plain loop on
 * the same input. MakeListFixture has to run before MeasureListFigures, because both scans read
 * the real folder and half of the list's lines must name real files. The measuring starts with an
 * untimed pass that compares the counts of both sides; the timed passes then append one figure per
 * side to each row.
 */
#include "bench/ListFigures.h"

#include "lists/uOpenFolder.h"
#include "lists/uPlayListCreate.h"

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The patterns of the folder command, in its order.
const char *const Wildcards[] = {"*.mpg", "*.mpeg", "*.avi"};
// Extensions of the folder's entries, in turn: five of eight match, in
// either letter case.
const char *const Extensions[] = {"mpg", "MPG", "mpeg", "avi", "AVI", "txt", "jpg", "mp4"};

// The remainder picks the extension: 0 gives "clip 000000.mpg", 5 gives "clip 000005.txt", and 8
// starts again at mpg.
std::string EntryName(int index) {
  char name[64];
  std::snprintf(name, sizeof name, "clip %06d.%s", index, Extensions[index % std::size(Extensions)]);
  return name;
}

template <typename Work> double TimeMs(Work &&work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct TDirCloser {
  void operator()(DIR *dir) const {
    if (dir)
      closedir(dir);
  }
};

// The plain loop: readdir and fnmatch over the folder for each pattern.
std::size_t PlainFolderScan(const std::string &folder) {
  std::vector<std::string> found;
  // The folder is opened and read in full once per pattern, to mirror the one AddFiles call per
  // pattern on our side. No name fits two patterns, so nothing is counted twice: eight entries
  // give 2 for mpg, 1 for mpeg and 2 for avi, hence 62500 of 100000.
  for (const char *wildcard : Wildcards) {
    std::unique_ptr<DIR, TDirCloser> dir(opendir(folder.c_str()));
    if (!dir)
      throw std::runtime_error("cannot read " + folder);
    while (const dirent *entry = readdir(dir.get()))
      if (fnmatch(wildcard, entry->d_name, FNM_CASEFOLD) == 0)
        found.push_back(folder + "/" + entry->d_name);
  }
  return found.size();
}

// Each call fills a new queue, so the count starts from zero and the timing includes building and
// destroying the queue.
int OurFolderScan(const std::string &folder) {
  TOpenFolderDlg queue;
  for (const char *wildcard : Wildcards)
    queue.AddFiles(folder + "/" + wildcard);
  return queue.Count();
}

// The plain loop: stat each line, keep the regular files.
std::size_t PlainListFilter(const std::vector<std::string> &lines) {
  std::vector<std::string> kept;
  for (const std::string &line : lines) {
    struct stat status {};
    if (stat(line.c_str(), &status) == 0 && S_ISREG(status.st_mode))
      kept.push_back(line);
  }
  return kept.size();
}

} // namespace

TListFixture MakeListFixture(const std::string &parent, int entries) {
  TListFixture fixture;
  fixture.Folder = parent + "/folder";
  fixture.Entries = entries;
  // A folder left from an earlier run makes this throw, so the entries are exactly the ones
  // created below.
  if (mkdir(fixture.Folder.c_str(), 0755) != 0)
    throw std::runtime_error("cannot make " + fixture.Folder);
  for (int i = 0; i < entries; ++i) {
    const std::string path = fixture.Folder + "/" + EntryName(i);
    // The files stay empty: the plain loops look only at the name or the file type.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
      throw std::runtime_error("cannot make " + path);
    close(fd);
    // Every other line names an entry; the others name files that are not there.
    fixture.ListText += (i % 2 ? fixture.Folder + "/gone " + std::to_string(i) + ".mpg" : path) + "\r\n";
  }
  return fixture;
}

void MeasureListFigures(const TListFixture &fixture, int passes, TResults &results) {
  const std::string entries = std::to_string(fixture.Entries);
  TFigure &scan = results.Row("P6 folder", {"P6", "folder of " + entries + " entries, 3 patterns (ms)",
                                            "C loop", TTargetKind::Ratio, 2.0, 1});
  TFigure &filter = results.Row("P6 list", {"P6", "play list of " + entries + " lines filtered (ms)",
                                            "C loop", TTargetKind::Ratio, 1.5, 1});
  TStringList list;
  // Both sides filter the same lines, since the vector is filled from the list after it has split
  // the text.
  list.SetText(fixture.ListText);
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i)
    lines.push_back(list.Strings(i));

  // Untimed first pass of each: the folder's entries into the kernel's caches.
  const int ourMatches = OurFolderScan(fixture.Folder);
  // A mismatch is noted as a fault on the row, and the timing still goes ahead.
  if (static_cast<std::size_t>(ourMatches) != PlainFolderScan(fixture.Folder))
    scan.Faults.push_back("ours and the C loop found different numbers of files");
  TPlayListCreate filterer;
  // The filter shortens the list it is given, so the probe takes the loss and the full list
  // remains for the timed passes.
  TStringList probe = list;
  filterer.RemoveMissing(probe);
  if (static_cast<std::size_t>(probe.Count()) != PlainListFilter(lines))
    filter.Faults.push_back("ours and the C loop kept different numbers of lines");

  for (int pass = 0; pass < passes; ++pass) {
    // The two sides take turns within a pass, so a slow spell of the machine tends to fall on both
    // and disturbs their ratio less.
    scan.Ours.push_back(TimeMs([&] { OurFolderScan(fixture.Folder); }));
    scan.Theirs.push_back(TimeMs([&] { PlainFolderScan(fixture.Folder); }));
    TStringList copy = list; // copied outside the timing: the filter works in place
    filter.Ours.push_back(TimeMs([&] { filterer.RemoveMissing(copy); }));
    filter.Theirs.push_back(TimeMs([&] { PlainListFilter(lines); }));
  }
  scan.Note = std::to_string(ourMatches) + " of the entries match";
}
