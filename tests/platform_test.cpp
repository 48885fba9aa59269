// Small platform units: crash-safe file replacement and the clearing of the
// desktop's recent-documents list.

#include "platform/uAtomicFile.h"
#include "platform/uRecentDocuments.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so the
// result compares directly with a value such as 0600. info starts zeroed, so a path that cannot be
// examined gives 0, which no test here expects.
mode_t Permissions(const fs::path &path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A temporary folder that QTemporaryDir deletes with the object, so each test starts empty.
// Without a name, Path gives the folder itself; a name may contain subfolders, but Path creates
// none of them.
class TFolder {
public:
  fs::path Path(const std::string &name = "") const {
    return name.empty() ? fs::path(FDir.path().toStdString()) : fs::path(FDir.path().toStdString()) / name;
  }

private:
  QTemporaryDir FDir;
};

} // namespace

// ---- atomic file ----

TEST(AtomicFile, ReplacesContentAndKeepsPermissions) {
  TFolder folder;
  const fs::path file = folder.Path("a.xml");
  WriteFileBytes(file, "old");
  chmod(file.c_str(), 0600);
  // The s suffix keeps the bytes after the embedded NUL, where a plain literal would end at "new".
  // With 6 bytes in front of 200000, the content is 200006 bytes long.
  const std::string bytes = "new\0\r\n"s + std::string(200000, 'z');
  WriteFileAtomically(file.string(), bytes);
  EXPECT_EQ(ReadFileBytes(file), bytes);
  EXPECT_EQ(Permissions(file), 0600u);
  // The target is the sole entry, so no temporary file stays beside it.
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.xml"});
}

TEST(AtomicFile, ReplacementKeepsOwnerAndGroup) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can make a file of another user's to replace";
  TFolder folder;
  const fs::path file = folder.Path("a.xml");
  WriteFileBytes(file, "old");
  ASSERT_EQ(chown(file.c_str(), UnprivilegedId, UnprivilegedId), 0);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  WriteFileAtomically(file.string(), "new");
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(ReadFileBytes(file), "new");
  // The test runs as root, so a replacement file would belong to root unless the old owner and
  // group were carried over to it.
  EXPECT_EQ(info.st_uid, UnprivilegedId);
  EXPECT_EQ(info.st_gid, UnprivilegedId);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(AtomicFile, NewFileIsCreatedUnderTheUmask) {
  TFolder folder;
  // With this mask a file asked for with mode 0666 gets 0666 & ~027 = 0640. The mask belongs to
  // the whole process, so it is put back before anything else creates files.
  const mode_t old = umask(027);
  WriteFileAtomically(folder.Path("b.xml").string(), "x");
  umask(old);
  EXPECT_EQ(Permissions(folder.Path("b.xml")), 0640u);
}

TEST(AtomicFile, FailureThrowsAndLeavesNothingBehind) {
  TFolder folder;
  EXPECT_THROW(WriteFileAtomically(folder.Path("missing/c.xml").string(), "x"), std::system_error);
  // A folder under the target's name lets the write get further than a missing parent does: a file
  // cannot be renamed over a folder. The error must name the path.
  fs::create_directory(folder.Path("d.xml"));
  try {
    WriteFileAtomically(folder.Path("d.xml").string(), "x");
    ADD_FAILURE() << "replacing a folder did not fail";
  } catch (const std::system_error &error) {
    EXPECT_NE(std::string(error.what()).find("d.xml"), std::string::npos) << error.what();
  }
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"d.xml"});
}

TEST(AtomicFile, ReadWholeFileTellsMissingFromUnreadable) {
  TFolder folder;
  // Old content in the output shows that a missing file empties it as well as returning false.
  std::string bytes = "stale";
  EXPECT_FALSE(ReadWholeFile(folder.Path("none").string(), bytes, 1 << 20));
  EXPECT_EQ(bytes, "");
  const std::string content = "a\0b"s + std::string(100000, 'q');
  WriteFileBytes(folder.Path("e"), content);
  EXPECT_TRUE(ReadWholeFile(folder.Path("e").string(), bytes, 1 << 20));
  EXPECT_EQ(bytes, content);
  // A folder exists but has no bytes to read, so this is an exception, not the false that means
  // missing.
  EXPECT_THROW(ReadWholeFile(folder.Path().string(), bytes, 1 << 20), std::system_error);
}

// What is not a plain file of bounded size is refused at once: a named pipe
// without a writer would block the open for ever, a device never ends.
TEST(AtomicFile, ReadWholeFileRefusesPipesDevicesAndOversizedFiles) {
  TFolder folder;
  std::string bytes;
  WriteFileBytes(folder.Path("limit"), std::string(1000, 'x'));
  // The limit is inclusive: 1000 bytes pass with a limit of 1000 and are refused with 999.
  EXPECT_TRUE(ReadWholeFile(folder.Path("limit").string(), bytes, 1000));
  EXPECT_EQ(bytes.size(), 1000u);
  EXPECT_THROW(ReadWholeFile(folder.Path("limit").string(), bytes, 999), std::system_error);
  EXPECT_EQ(bytes, "") << "nothing of a refused file is kept";

  ASSERT_EQ(mkfifo(folder.Path("pipe").c_str(), 0600), 0);
  // The device is reached through a link, so the check has to judge what the link leads to, not
  // the link itself.
  std::filesystem::create_symlink("/dev/zero", folder.Path("zero"));
  for (const char *name : {"pipe", "zero"}) {
    SCOPED_TRACE(name);
    try {
      ReadWholeFile(folder.Path(name).string(), bytes, 1 << 20);
      ADD_FAILURE() << "read";
    } catch (const std::system_error &error) {
      EXPECT_NE(std::string(error.what()).find("not a regular file"), std::string::npos) << error.what();
    }
  }
}

// A longer content than the file has room for (a full disk, a quota, here a
// file size limit in a child process): the save fails saying so, and the
// file holds its old bytes, not the new start over the old end.
TEST(FileInPlace, NoRoomForTheNewContentLeavesTheOldBytes) {
  TFolder folder;
  const fs::path file = folder.Path("a.xml");
  const std::string old(100, 'o');
  WriteFileBytes(file, old);
  const std::string path = file.string();
  // The signal setting and the size limit end with the child, so this process can still write
  // files of any size afterwards.
  const std::string outcome = RunInChild([&] {
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
    // The limit lies between the old length of 100 and the new one of 300. Bytes up to 150 could
    // still be written, so an unprepared overwrite would destroy all the old content before
    // failing.
    const rlimit limit{150, 150};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return std::string("no limit");
    WriteFileInPlace(path, std::string(300, 'n'), ' ');
    return std::string("saved");
  });
  EXPECT_NE(outcome.find("exception: "), std::string::npos) << outcome;
  EXPECT_NE(outcome.find(path), std::string::npos) << outcome;
  EXPECT_NE(outcome.find(std::error_code(EFBIG, std::generic_category()).message()), std::string::npos) << outcome;
  EXPECT_EQ(ReadFileBytes(file), old);

  // Seven bytes replace 100: without the cut, 93 old bytes would follow them.
  WriteFileInPlace(path, "shorter", ' '); // and a content that fits is written and cut to its length
  EXPECT_EQ(ReadFileBytes(file), "shorter");
}

// ---- recent documents ----

namespace {

// One entry carries application metadata and the other has none, so both shapes must be removed.
const char *const TwoBookmarks = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/u/a.mpg" added="2024-01-01T00:00:00Z" modified="2024-01-01T00:00:00Z" visited="2024-01-01T00:00:00Z">
    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="video/mpeg"/>
      <bookmark:applications><bookmark:application name="player" exec="player %u" modified="2024-01-01T00:00:00Z" count="1"/></bookmark:applications>
    </metadata></info>
  </bookmark>
  <bookmark href="file:///home/u/b.txt" added="2024-01-02T00:00:00Z" modified="2024-01-02T00:00:00Z" visited="2024-01-02T00:00:00Z">
  </bookmark>
</xbel>
)";

// The bookmark count of a valid XBEL file; -1 when GLib cannot load it.
int BookmarkCount(const fs::path &path) {
  // The result -1 keeps a damaged file apart from a valid list with no entries, which gives 0.
  GBookmarkFile *bookmarks = g_bookmark_file_new();
  const int count = g_bookmark_file_load_from_file(bookmarks, path.c_str(), nullptr)
                        ? g_bookmark_file_get_size(bookmarks)
                        : -1;
  g_bookmark_file_free(bookmarks);
  return count;
}

} // namespace

TEST(RecentDocuments, EveryEntryIsRemoved) {
  struct Case {
    const char *what;
    bool dataHomeSet;
  };
  // The list is looked for in both places: where XDG_DATA_HOME points and, without that variable,
  // in .local/share under HOME.
  for (const Case c : {Case{"XDG_DATA_HOME", true}, Case{"HOME/.local/share", false}}) {
    SCOPED_TRACE(c.what);
    TFolder folder;
    const fs::path dataHome = c.dataHomeSet ? folder.Path("data") : folder.Path(".local/share");
    fs::create_directories(dataHome);
    const fs::path list = dataHome / "recently-used.xbel";
    WriteFileBytes(list, TwoBookmarks);
    chmod(list.c_str(), 0600);
    // Shows that GLib loads the sample with both entries; otherwise a later count of 0 would prove
    // little.
    ASSERT_EQ(BookmarkCount(list), 2);
    // HOME points into the temporary folder in both cases, so a fallback to it does not reach the
    // list of the user running the test.
    TScopedEnvironment home("HOME", folder.Path().c_str());
    TScopedEnvironment data("XDG_DATA_HOME", c.dataHomeSet ? dataHome.c_str() : nullptr);

    ClearRecentDocuments();

    EXPECT_EQ(BookmarkCount(list), 0);
    // The space after the name matters: it matches the entries themselves but not elements such as
    // <bookmark:applications>.
    EXPECT_EQ(ReadFileBytes(list).find("<bookmark "), std::string::npos);
    EXPECT_EQ(Permissions(list), 0600u);
    EXPECT_EQ(FolderEntries(dataHome), std::vector<std::string>{"recently-used.xbel"});
  }
}

TEST(RecentDocuments, ListBehindALinkIsClearedInItsTarget) {
  TFolder folder;
  fs::create_directories(folder.Path("store"));
  const fs::path target = folder.Path("store/list.xbel");
  WriteFileBytes(target, TwoBookmarks);
  fs::create_directories(folder.Path("data"));
  const fs::path link = folder.Path("data/recently-used.xbel");
  // A relative link resolves from the folder that holds it, here data, so it leads to
  // store/list.xbel. Resolving it from the working directory would miss the list.
  fs::create_symlink("../store/list.xbel", link);
  TScopedEnvironment data("XDG_DATA_HOME", folder.Path("data").c_str());

  ClearRecentDocuments();

  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  EXPECT_EQ(BookmarkCount(target), 0);
  // The target's folder must hold no leftover of the rewrite either.
  EXPECT_EQ(FolderEntries(folder.Path("store")), std::vector<std::string>{"list.xbel"});
}

TEST(RecentDocuments, MissingOrBrokenListIsLeftAlone) {
  TFolder folder;
  TScopedEnvironment data("XDG_DATA_HOME", folder.Path().c_str());
  // With no list present, clearing must not create an empty one.
  ClearRecentDocuments();
  EXPECT_TRUE(FolderEntries(folder.Path()).empty());

  // The elements are never closed, so this is not well-formed XML. A list that cannot be parsed
  // must keep its exact bytes instead of being replaced by an empty one.
  const std::string broken = "<xbel version=\"1.0\"><bookmark href=\"file:///x\">";
  WriteFileBytes(folder.Path("recently-used.xbel"), broken);
  ClearRecentDocuments();
  EXPECT_EQ(ReadFileBytes(folder.Path("recently-used.xbel")), broken);
}
