// The program keeps one file of its own, its settings, and nothing else: a run
// that opened every dialog leaves in the user's home only the settings file
// and the desktop's recent-documents list (which every close empties).
#include "support/ProgramRun.h"
#include "support/RecentList.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/XKeyboard.h"
#include "support/XWindowProbe.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

const std::string RecentList = ".local/share/recently-used.xbel";
const std::string SettingsInConfig = ".config/pravon/pravon2.xml";

// Library caches under XDG_CACHE_HOME that the program may leave: GStreamer's
// plug-in registry (without it every start scans every plug-in, seconds on
// a loaded machine) and fontconfig's cache of fonts it found without one. Both
// are shared with every program that uses those libraries, not the program's
// own state; the test run itself keeps GStreamer's outside the home.
const char *const LibraryCaches[] = {".cache/gstreamer-1.0/", ".cache/fontconfig/"};

bool IsLibraryCache(const std::string &relative) {
  for (const char *cache : LibraryCaches)
    if (relative.starts_with(cache))
      return true;
  return false;
}

// Every file below `home` (whatever is not a folder), relative to it.
std::set<std::string> FilesBelow(const std::filesystem::path &home) {
  std::set<std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
    if (!entry.is_directory() || entry.is_symlink())
      files.insert(std::filesystem::relative(entry.path(), home).string());
  return files;
}

class HomeFilesTest : public ::testing::Test {
protected:
  // Gives the main window the keyboard focus (there is no window manager).
  bool FocusMain() { return Probe.GiveFocus(Main); }
  // Opens a dialog by `open`, waits for the window titled `title` and closes
  // it as its close button does; then waits until it is gone.
  void OpenAndClose(const std::string &title, const std::function<void()> &open) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(FocusMain());
    open();
    const Window dialog = Probe.WaitForTitled(title, 20s);
    ASSERT_NE(dialog, 0u) << "the dialog did not open";
    Probe.RequestClose(dialog);
    ASSERT_TRUE(WaitUntil([&] { return Probe.FindTitled(title).empty(); }, 10s)) << "the dialog did not close";
  }
  // A click of the first mouse button at a point of the main window.
  void Click(int x, int y) {
    const QRect window = Probe.Geometry(Main);
    XTestFakeMotionEvent(Probe.display(), -1, window.x() + x, window.y() + y, CurrentTime);
    XTestFakeButtonEvent(Probe.display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(Probe.display(), 1, False, CurrentTime);
    XSync(Probe.display(), False);
  }

  QTemporaryDir Home;
  TProgramRun Run;
  TXWindowProbe Probe;
  TXKeyboard Keyboard;
  Window Main = 0;
};

TEST_F(HomeFilesTest, ARunThroughEveryDialogLeavesOnlyTheSettingsAndTheRecentList) {
  ASSERT_TRUE(Home.isValid());
  const std::filesystem::path home = Home.path().toStdString();
  QProcessEnvironment &environment = Run.Environment();
  environment.insert("HOME", Home.path());
  environment.insert("XDG_CONFIG_HOME", Home.filePath(".config"));
  environment.insert("XDG_DATA_HOME", Home.filePath(".local/share"));
  environment.insert("XDG_CACHE_HOME", Home.filePath(".cache"));
  environment.insert("XDG_STATE_HOME", Home.filePath(".local/state"));
  std::filesystem::create_directories((home / RecentList).parent_path());
  WriteFileBytes(home / RecentList, RecentListWithAnEntry);
  ASSERT_EQ(ReadFileBytes(home / RecentList), RecentListWithAnEntry);
  // No save can go beside the executable (the link leads under a file), so
  // the settings go to the configuration folder in the home.
  std::filesystem::create_symlink("/dev/null/pravon2.xml", Run.SettingsPath().toStdString());

  QProcess &program = Run.Start();
  Main = Probe.WaitForTitled("Pravon2", 20s);
  ASSERT_NE(Main, 0u);

  OpenAndClose("動画ファイルを開く", [&] { Keyboard.Tap(XK_o); });
  OpenAndClose("フォルダの選択", [&] { Keyboard.Tap(XK_o, {XK_Control_L}); });
  // A cancelled play list is reported in a box of its own.
  OpenAndClose("再生リストを開く", [&] { Keyboard.Tap(XK_l); });
  const Window report = Probe.WaitForTitled("ファイルエラー", 10s);
  ASSERT_NE(report, 0u);
  Probe.RequestClose(report);
  ASSERT_TRUE(WaitUntil([&] { return Probe.FindTitled("ファイルエラー").empty(); }, 10s));
  OpenAndClose("Pravon", [&] { Keyboard.Tap(XK_F1); }); // the about box
  // The key dialog from the menu: "File" opens, the arrow moves to "Option",
  // whose item is chosen by its letter.
  OpenAndClose("操作キー変更", [&] {
    Click(12, 8);
    QThread::msleep(300);
    Keyboard.Tap(XK_Right);
    QThread::msleep(300);
    Keyboard.Tap(XK_k);
  });

  Probe.RequestClose(Main);
  ASSERT_EQ(TProgramRun::WaitForExit(program), 0);

  std::set<std::string> left;
  for (const std::string &file : FilesBelow(home))
    if (!IsLibraryCache(file))
      left.insert(file);
  EXPECT_EQ(left, (std::set<std::string>{RecentList, SettingsInConfig}));
  const std::string recent = ReadFileBytes(home / RecentList);
  EXPECT_TRUE(recent.find("<xbel") != std::string::npos && recent.find("<bookmark ") == std::string::npos)
      << "the list was not emptied: " << recent;
}

} // namespace
