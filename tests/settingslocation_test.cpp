// Where the settings file goes and how it is written there, seen by a user
// who is not root (root writes into any folder, so the permission cases run
// in a child process that gives root up): a writable or read-only folder
// beside the executable, a writable file in a read-only folder, symbolic
// links, and the configuration folder.

#include "settings/IniSetting.h"
#include "platform/uFileAccess.h"
#include "settings/uSettingsLocation.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

ino_t Inode(const fs::path &path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_ino;
}

// A private folder the unprivileged child can reach: "app" plays the
// executable's folder, "config" the configuration home (writable by all).
class SettingsLocation : public ::testing::Test {
public: // the case tables arrange the folders through a reference to the fixture
  void SetUp() override {
    fs::permissions(Root(), fs::perms(0755));
    CreateWritableFolder(App());
    CreateWritableFolder(Config());
  }
  void TearDown() override {
    // A read-only folder would keep its entries from being removed.
    for (const auto &entry : fs::recursive_directory_iterator(Root()))
      if (!entry.is_symlink() && entry.is_directory())
        fs::permissions(entry.path(), fs::perms(0755));
  }
  fs::path Root() const { return fs::path(Dir.path().toStdString()); }
  fs::path App() const { return Root() / "app"; }
  fs::path Config() const { return Root() / "config"; }
  std::string Beside() const { return (App() / "pravon2.xml").string(); }
  std::string InConfig() const { return (Config() / "pravon" / "pravon2.xml").string(); }
  // Folders and files anybody may write: the child is not their owner.
  void CreateWritableFolder(const fs::path &folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0777));
  }
  void WritableFile(const fs::path &path, const std::string &bytes) {
    WriteFileBytes(path, bytes);
    fs::permissions(path, fs::perms(0666));
  }
  void ReadOnly(const fs::path &folder) { fs::permissions(folder, fs::perms(0555)); }
  std::string Choose() const {
    const std::string beside = Beside(), config = Config().string();
    return RunUnprivileged([&] { return ChooseSettingsPath(beside, config); });
  }

  QTemporaryDir Dir;
};

TEST_F(SettingsLocation, ChoiceFollowsWhatCanBeSaved) {
  struct Case {
    const char *what;
    std::function<void(SettingsLocation &)> arrange;
    bool beside;
  };
  const std::vector<Case> cases = {
      {"writable folder, no file", [](SettingsLocation &) {}, true},
      {"writable folder, read-only file",
       [](SettingsLocation &t) {
         WriteFileBytes(t.Beside(), "x");
         fs::permissions(t.Beside(), fs::perms(0444));
       },
       true},
      {"read-only folder, no file", [](SettingsLocation &t) { t.ReadOnly(t.App()); }, false},
      {"read-only folder, writable file",
       [](SettingsLocation &t) {
         t.WritableFile(t.Beside(), "x");
         t.ReadOnly(t.App());
       },
       true},
      {"read-only folder, read-only file",
       [](SettingsLocation &t) {
         WriteFileBytes(t.Beside(), "x");
         fs::permissions(t.Beside(), fs::perms(0444)); // also for its owner, when the tests run as one
         t.ReadOnly(t.App());
       },
       false},
      {"read-only folder, link into a writable folder",
       [](SettingsLocation &t) {
         t.CreateWritableFolder(t.Root() / "elsewhere");
         fs::create_symlink("../elsewhere/settings.xml", t.Beside());
         t.ReadOnly(t.App());
       },
       true},
      {"read-only folder, loop of links",
       [](SettingsLocation &t) {
         fs::create_symlink("pravon2.xml", t.Beside());
         t.ReadOnly(t.App());
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    fs::remove_all(App());
    fs::remove_all(Root() / "elsewhere");
    CreateWritableFolder(App());
    c.arrange(*this);
    EXPECT_EQ(Choose(), c.beside ? Beside() : InConfig());
  }
}

TEST_F(SettingsLocation, WritableFileInReadOnlyFolderIsSavedInPlace) {
  WritableFile(Beside(), "old content, longer than the new one");
  const ino_t before = Inode(Beside());
  ReadOnly(App());
  const std::string path = Beside();
  EXPECT_EQ(RunUnprivileged([&] {
              SaveSettingsFile(path, "new");
              return std::string("saved");
            }),
            "saved");
  EXPECT_EQ(ReadFileBytes(Beside()), "new") << "cut to the new length";
  EXPECT_EQ(Inode(Beside()), before) << "the same file, not a replacement";
  EXPECT_EQ(FolderEntries(App()), std::vector<std::string>{"pravon2.xml"});
}

// Another name of the settings file (a hard link) must see the new settings
// too, although the folder would take a replacement.
TEST_F(SettingsLocation, FileWithFurtherNamesIsSavedInPlace) {
  WritableFile(Beside(), "old content");
  const fs::path second = Root() / "second.xml";
  fs::create_hard_link(Beside(), second);
  const ino_t before = Inode(Beside());
  const std::string path = Beside();
  EXPECT_EQ(RunUnprivileged([&] {
              SaveSettingsFile(path, "new");
              return std::string("saved");
            }),
            "saved");
  EXPECT_EQ(ReadFileBytes(Beside()), "new");
  EXPECT_EQ(ReadFileBytes(second), "new") << "the other name sees the new settings";
  EXPECT_EQ(Inode(Beside()), before);
  EXPECT_EQ(FolderEntries(App()), std::vector<std::string>{"pravon2.xml"});
}

// An in-place save killed at any moment (at each boundary of each system
// call it makes, until one run ends by itself) leaves a file that the next
// start reads, as the settings before the save or those after it: for a new
// content shorter and longer than the old, in both places where saves go in
// place.
TEST_F(SettingsLocation, AnInPlaceSaveKilledAtAnyMomentLeavesOldOrNewSettings) {
  struct TPlace {
    const char *What;
    std::function<void(SettingsLocation &)> Arrange; // after the old settings are written
  };
  const TPlace places[] = {
      {"read-only folder", [](SettingsLocation &t) { t.ReadOnly(t.App()); }},
      {"second name", [](SettingsLocation &t) { fs::create_hard_link(t.Beside(), t.Root() / "second.xml"); }},
  };
  const std::string shortKeys = "A=A", longKeys = std::string(600, 'K');
  const struct {
    const char *What;
    std::string Old, New;
  } contents[] = {{"shorter", longKeys, shortKeys}, {"longer", shortKeys, longKeys}};
  const std::string path = Beside();
  for (const TPlace &place : places)
    for (const auto &content : contents) {
      SCOPED_TRACE(std::string(place.What) + ", new content " + content.What);
      TearDown();
      fs::remove_all(App());
      fs::remove(Root() / "second.xml");
      CreateWritableFolder(App());
      {
        TIniSet old(path);
        old.SetKeys(content.Old);
        old.Save();
      }
      fs::permissions(path, fs::perms(0666));
      place.Arrange(*this);
      const auto save = [&] {
        TIniSet settings(path);
        settings.SetKeys(content.New);
        settings.Save();
      };
      bool killed = true;
      int stop = 1;
      for (; killed; ++stop) {
        killed = RunKilledAtSystemCall(save, stop, true);
        try {
          const std::string keys = TIniSet(path).Keys();
          if (killed)
            ASSERT_TRUE(keys == content.Old || keys == content.New) << "killed at boundary " << stop << ": " << keys;
          else
            EXPECT_EQ(keys, content.New) << "the save that ran to its end";
        } catch (const std::exception &error) {
          FAIL() << "killed at boundary " << stop << ", the file cannot be read: " << error.what() << "\n"
                 << ReadFileBytes(fs::path(path));
        }
      }
      EXPECT_GT(stop, 10) << "the save was killed at so few moments that it cannot have started";
      EXPECT_TRUE(ReadFileBytes(fs::path(path)).ends_with(">\r\n")) << "the filler was not cut off";
    }
}

// A settings file its user may not write is a save the store cannot make,
// even in a folder where a replacement could be renamed over it: the save
// fails, and the file stays as it was, read-only.
TEST_F(SettingsLocation, ReadOnlyFileIsNotReplaced) {
  const std::string original = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<Pravon2/>\r\n";
  WriteFileBytes(Beside(), original);
  if (geteuid() == 0) { // the user's own file, which they made read-only
    ASSERT_EQ(chown(Beside().c_str(), UnprivilegedId, UnprivilegedId), 0);
  }
  fs::permissions(Beside(), fs::perms(0444));
  const ino_t before = Inode(Beside());
  const std::string path = Beside();
  const std::string outcome = RunUnprivileged([&] {
    TIniSet settings(path);
    settings.SetTop(5);
    settings.Save();
    return std::string("saved");
  });
  EXPECT_NE(outcome.find("read-only"), std::string::npos) << outcome;
  EXPECT_NE(outcome.find(path), std::string::npos) << outcome;
  EXPECT_EQ(ReadFileBytes(Beside()), original);
  EXPECT_EQ(Inode(Beside()), before);
  EXPECT_EQ(FolderEntries(App()), std::vector<std::string>{"pravon2.xml"});
}

TEST_F(SettingsLocation, SymbolicLinksAreSavedThroughIntoTheirTarget) {
  struct Case {
    const char *what;
    std::vector<std::pair<std::string, std::string>> links; // link below App() -> target text
    fs::path target;
    bool targetExists;
  };
  CreateWritableFolder(Root() / "store");
  const std::vector<Case> cases = {
      {"relative link", {{"pravon2.xml", "../store/a.xml"}}, Root() / "store" / "a.xml", true},
      {"absolute link", {{"pravon2.xml", (Root() / "store" / "b.xml").string()}}, Root() / "store" / "b.xml", true},
      {"chain of two links",
       {{"pravon2.xml", "second.xml"}, {"second.xml", "../store/c.xml"}},
       Root() / "store" / "c.xml",
       true},
      {"link to a missing file", {{"pravon2.xml", "../store/d.xml"}}, Root() / "store" / "d.xml", false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.what);
    for (const auto &entry : fs::directory_iterator(App()))
      fs::remove(entry.path());
    for (const auto &[link, target] : c.links)
      fs::create_symlink(target, App() / link);
    if (c.targetExists)
      WritableFile(c.target, "old");
    const std::string path = Beside();
    // The executable's folder is writable: a link could be replaced, and must not be.
    EXPECT_EQ(RunUnprivileged([&] {
                SaveSettingsFile(path, "new");
                return std::string("saved");
              }),
              "saved");
    EXPECT_TRUE(fs::is_symlink(Beside())) << "still a link";
    EXPECT_EQ(ReadFileBytes(c.target), "new");
    EXPECT_EQ(FolderEntries(Root() / "store").size(), i + 1) << "one target per case, no temporary file beside it";
  }
}

TEST_F(SettingsLocation, ConfigurationFolderIsCreatedForTheUserAndReadBack) {
  ReadOnly(App());
  const std::string beside = Beside(), config = Config().string();
  // The whole cycle as the program runs it: choose, load (nothing yet),
  // change, save; then a second start loads what the first one saved.
  const std::string outcome = RunUnprivileged([&] {
    const std::string path = ChooseSettingsPath(beside, config);
    {
      TIniSet first(path);
      first.SetSound(1234);
      first.Save();
    }
    TIniSet second(ChooseSettingsPath(beside, config));
    return path + " " + std::to_string(second.Sound());
  });
  EXPECT_EQ(outcome, InConfig() + " 1234");
  struct stat info {};
  ASSERT_EQ(stat((Config() / "pravon").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0077, 0u) << "the new folder is the user's alone";
  EXPECT_TRUE(FolderEntries(App()).empty());
}

TEST(SettingsLocationNames, BesideTheExecutableAndInTheConfigurationHome) {
  EXPECT_EQ(SettingsPathBesideExecutable("/usr/bin/pravon2"), "/usr/bin/pravon2.xml");
  EXPECT_EQ(SettingsPathBesideExecutable("/opt/p.v2/player.bin"), "/opt/p.v2/player.xml");
  EXPECT_EQ(SettingsPathInConfigHome("/home/u/.config"), "/home/u/.config/pravon/pravon2.xml");
  // No configuration folder known: beside the executable, whatever happens there.
  EXPECT_EQ(ChooseSettingsPath("/proc/pravon2.xml", ""), "/proc/pravon2.xml");
  // The executable's path unknown: never a relative name in the current folder.
  EXPECT_EQ(ChooseSettingsPath("", "/c"), "/c/pravon/pravon2.xml");
}

TEST(SettingsLocationNames, ConfigurationHomeFromTheEnvironment) {
  struct Case {
    const char *configHome;
    const char *expected;
  };
  TScopedEnvironment home("HOME", "/home/u");
  for (const Case c : {Case{"/etc/xdg-u", "/etc/xdg-u"}, Case{"relative/cfg", "/home/u/.config"},
                       Case{"", "/home/u/.config"}, Case{nullptr, "/home/u/.config"}}) {
    SCOPED_TRACE(c.configHome ? c.configHome : "(unset)");
    TScopedEnvironment config("XDG_CONFIG_HOME", c.configHome);
    EXPECT_EQ(UserConfigHome(), c.expected);
  }
}

} // namespace
