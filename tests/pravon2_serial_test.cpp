// The real program in its own process under the test's X server: start-up,
// single instance, settings written at close, recent documents, command line,
// the X11 platform in a Wayland session, graph dumps for GStreamer developers.
#include "settings/IniSetting.h"
#include "support/PrivateXServer.h"
#include "support/ProgramRun.h"
#include "support/RecentList.h"
#include "support/WaylandSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/XKeyboard.h"
#include <algorithm>
#include <filesystem>

#include "support/XWindowProbe.h"
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

const std::string MainCaption = "Pravon2";

class ProgramTest : public ::testing::Test {
protected:
  // The main window: the top-level window whose caption satisfies match.
  Window WaitForWindow(const std::function<bool(const std::string &)> &match, std::chrono::milliseconds timeout = 20s) {
    Window found = 0;
    WaitUntil(
        [&] {
          const auto windows = Probe.Find(match);
          if (windows.empty())
            return false;
          found = windows.front();
          return true;
        },
        timeout);
    return found;
  }
  Window WaitForMainWindow() {
    return WaitForWindow([](const std::string &title) { return title == MainCaption; });
  }
  // The bytes a settings store writes for these bounds on a new file, after
  // reading every value in the order start-up reads them.
  static std::string FirstRunFile(int top, int left, int width, int height) {
    QTemporaryDir dir;
    const QString path = dir.filePath("expected.xml");
    TIniSet store(path.toStdString());
    store.Top();
    store.Left();
    store.Width();
    store.Height();
    store.Keys();
    store.Sound();
    store.SetTop(top);
    store.SetLeft(left);
    store.SetWidth(width);
    store.SetHeight(height);
    store.Save();
    return ReadFileBytes(path);
  }

  TProgramRun Run;
  TXWindowProbe Probe;
};

TEST_F(ProgramTest, FirstStartOpensAtTheDefaultBoundsAndWritesTheSettingsAtClose) {
  ASSERT_FALSE(QFile::exists(Run.SettingsPath()));
  QProcess &program = Run.Start();
  const Window main = WaitForMainWindow();
  ASSERT_NE(main, 0u) << "no main window appeared";
  EXPECT_EQ(Probe.Geometry(main), QRect(0, 0, 400, 400));
  EXPECT_TRUE(Probe.FindTitled("Pravon").empty()) << "the title window is never shown";
  EXPECT_FALSE(Probe.Find([](const std::string &t) { return t == "Pravon"; }, false).empty())
      << "but it exists, for a second start to find";

  Probe.RequestClose(main);
  ASSERT_EQ(TProgramRun::WaitForExit(program), 0);
  const std::string written = ReadFileBytes(Run.SettingsPath());
  EXPECT_EQ(written, FirstRunFile(0, 0, 400, 400));
  EXPECT_NE(written.find("encoding=\"Shift_JIS\""), std::string::npos);
  EXPECT_NE(written.find("\x93\xE0\x97\x65\x95\xDB\x91\xB6"), std::string::npos) << "内容保存 in Shift_JIS";
}

TEST_F(ProgramTest, StoredBoundsAreAppliedAndWrittenBack) {
  WriteFileBytes(Run.SettingsPath(), FirstRunFile(120, 80, 640, 520));
  QProcess &program = Run.Start();
  const Window main = WaitForMainWindow();
  ASSERT_NE(main, 0u);
  EXPECT_EQ(Probe.Geometry(main), QRect(80, 120, 640, 520));
  XMoveResizeWindow(Probe.display(), main, 30, 40, 500, 450);
  XSync(Probe.display(), False);
  ASSERT_TRUE(WaitUntil([&] { return Probe.Geometry(main) == QRect(30, 40, 500, 450); }, 10s));
  Probe.RequestClose(main);
  ASSERT_EQ(TProgramRun::WaitForExit(program), 0);
  EXPECT_EQ(ReadFileBytes(Run.SettingsPath()), FirstRunFile(40, 30, 500, 450));
}

TEST_F(ProgramTest, SecondStartBringsTheFirstForwardAndEndsWithoutTouchingAnything) {
  const std::string stored = FirstRunFile(100, 100, 500, 420);
  WriteFileBytes(Run.SettingsPath(), stored);
  QProcess &first = Run.Start();
  const Window main = WaitForMainWindow();
  ASSERT_NE(main, 0u);

  // Another window takes the focus.
  Display *d = Probe.display();
  const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 600, 100, 100, 0, 0, 0);
  XMapWindow(d, other);
  XSync(d, False);
  ASSERT_TRUE(WaitUntil([&] { return Probe.IsMapped(other); }, 5s));
  XSetInputFocus(d, other, RevertToParent, CurrentTime);
  XSync(d, False);
  ASSERT_EQ(Probe.Focus(), other);

  const QString clip = QString(PRAVON_TEST_MEDIA_DIR) + "/clip.mpg";
  QProcess &second = Run.Start({clip});
  EXPECT_EQ(TProgramRun::WaitForExit(second), 0);
  EXPECT_TRUE(WaitUntil([&] { return Probe.Focus() == main; }, 10s)) << "the first instance has the focus";
  const auto mains = Probe.Find([](const std::string &t) { return t == MainCaption || t.rfind("(", 0) == 0; });
  EXPECT_EQ(mains.size(), 1u) << "no second main window";
  EXPECT_EQ(ReadFileBytes(Run.SettingsPath()), stored) << "the settings file is untouched";
  // The second start's command line is not opened by the first either.
  EXPECT_FALSE(WaitUntil([&] { return Probe.Title(main) != MainCaption; }, 2s));

  XDestroyWindow(d, other);
  Probe.RequestClose(main);
  EXPECT_EQ(TProgramRun::WaitForExit(first), 0);
}

TEST_F(ProgramTest, CloseEmptiesTheRecentDocumentsList) {
  QTemporaryDir data;
  Run.Environment().insert("XDG_DATA_HOME", data.path());
  const QString recent = data.filePath("recently-used.xbel");
  WriteFileBytes(recent, RecentListWithAnEntry);
  QProcess &program = Run.Start();
  const Window main = WaitForMainWindow();
  ASSERT_NE(main, 0u);
  Probe.RequestClose(main);
  ASSERT_EQ(TProgramRun::WaitForExit(program), 0);
  const std::string after = ReadFileBytes(recent);
  EXPECT_EQ(after.find("<bookmark "), std::string::npos) << after;
  EXPECT_TRUE(QFile::exists(Run.SettingsPath())) << "closing without a file played still saves";
}

TEST_F(ProgramTest, CommandLineFilesAreQueuedAndTheLastPlays) {
  const QString dir = PRAVON_TEST_MEDIA_DIR;
  QProcess &program = Run.Start({dir + "/clip.mpg", dir + "/clip.wmv"});
  const std::string expected = "(2/2)" + (dir + "/clip.wmv").toStdString();
  const Window main = WaitForWindow([&](const std::string &title) { return title == expected; }, 20s);
  ASSERT_NE(main, 0u) << "caption " << expected << " never appeared";

  // The picture moves: two grabs of the video area differ.
  // Above the overlay, which covers the window's lower part for a while.
  const QRect window = Probe.Geometry(main);
  const QRect video(window.x(), window.y() + 30, window.width(), window.height() - 200 - 30);
  const QImage before = Probe.GrabRoot(video);
  EXPECT_TRUE(WaitUntil([&] { return Probe.GrabRoot(video) != before; }, 5s));
  Probe.RequestClose(main);
  EXPECT_EQ(TProgramRun::WaitForExit(program), 0);
}

TEST_F(ProgramTest, KeysFromTheKeyboardStepTheQueueAndTheStoredVolume) {
  const QString dir = PRAVON_TEST_MEDIA_DIR;
  QProcess &program = Run.Start({dir + "/clip.mpg", dir + "/clip.wmv"});
  const std::string last = "(2/2)" + (dir + "/clip.wmv").toStdString();
  const Window main = WaitForWindow([&](const std::string &title) { return title == last; }, 20s);
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(Probe.GiveFocus(main));

  TXKeyboard keyboard;
  keyboard.Tap(XK_f);
  const std::string first = "(1/2)" + (dir + "/clip.mpg").toStdString();
  EXPECT_NE(WaitForWindow([&](const std::string &title) { return title == first; }, 10s), 0u)
      << "F did not step to the first file";
  // The video area, seen from outside: a child window of the main window
  // sized for mode 0, 4:3 fitted to the client area's height (less the
  // status bar's 22 pixels) in this landscape window.
  const auto sizedFor = [](QSize area, int heightTerm, int widthTerm) {
    return area.width() == (area.height() + 22) * widthTerm / heightTerm;
  };
  QSize area;
  for (const QSize size : Probe.DescendantSizes(main))
    if (size.height() > 100 && sizedFor(size, 3, 4))
      area = size;
  ASSERT_TRUE(area.isValid()) << "no video area sized 4:3";
  keyboard.Tap(XK_r); // 400 -> 450, stored at close
  keyboard.Tap(XK_q); // 4:3 -> 16:9, handled after R
  const QSize wide((area.height() + 22) * 16 / 9, area.height());
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto sizes = Probe.DescendantSizes(main);
        return std::find(sizes.begin(), sizes.end(), wide) != sizes.end();
      },
      10s))
      << "Q did not make the video area 16:9 (" << wide.width() << "x" << wide.height() << ")";
  Probe.RequestClose(main);
  ASSERT_EQ(TProgramRun::WaitForExit(program), 0);
  TIniSet stored(Run.SettingsPath().toStdString());
  EXPECT_EQ(stored.Sound(), 450);
}

// Closed while maximised, the window stores the maximised bounds, and the
// next start opens a normal (not maximised) window with them. Maximising
// needs a window manager: openbox on an X server of the test's own.
// Two outer bounds that differ by no more than a window frame's border and
// title bar edge on any side (the normal bounds differ by hundreds of pixels).
bool WithinBorder(const QRect &a, const QRect &b) {
  constexpr int Border = 8;
  return std::abs(a.left() - b.left()) <= Border && std::abs(a.top() - b.top()) <= Border &&
         std::abs(a.right() - b.right()) <= Border && std::abs(a.bottom() - b.bottom()) <= Border;
}

TEST_F(ProgramTest, ClosedMaximisedItStoresThoseBoundsAndOpensNormalWithThem) {
  TPrivateXServer server;
  if (!server.Started())
    GTEST_SKIP() << "no private X server";
  if (!server.StartWindowManager("openbox"))
    GTEST_SKIP() << "openbox is not installed";
  TXWindowProbe probe(server.Name().c_str());
  Run.Environment().insert("DISPLAY", QString::fromStdString(server.Name()));
  WriteFileBytes(Run.SettingsPath(), FirstRunFile(120, 80, 640, 520));
  const auto frameText = [&](Window window) {
    const QRect r = probe.FrameGeometry(window);
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
  };

  QProcess &first = Run.Start();
  Window main = probe.WaitForTitled(MainCaption, 20s);
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(WaitUntil([&] { return probe.FrameGeometry(main) == QRect(80, 120, 640, 520); }, 10s))
      << "not framed at the stored bounds: " << frameText(main);
  probe.RequestMaximise(main);
  QRect maximised;
  // The window manager frames a maximised window in steps (its border goes):
  // the bounds to compare with are the ones the frame settles on.
  // Half a second unchanged.
  ASSERT_TRUE(WaitUntilSteady([&] { return probe.FrameGeometry(main); }, 25, 10s, maximised,
                              [&](const QRect &frame) {
                                return probe.IsMaximised(main) && frame.width() > 640 && frame.height() > 520;
                              }))
      << "not maximised: " << frameText(main);
  probe.RequestClose(main);
  ASSERT_EQ(TProgramRun::WaitForExit(first), 0);
  {
    TIniSet stored(Run.SettingsPath().toStdString());
    // Within the width of a frame border: Qt keeps the normal frame's
    // margins for a maximised window that openbox draws without a border.
    const QRect kept(stored.Left(), stored.Top(), stored.Width(), stored.Height());
    EXPECT_TRUE(WithinBorder(kept, maximised))
        << "the maximised bounds are stored: " << kept.x() << "," << kept.y() << " " << kept.width() << "x"
        << kept.height();
  }

  QProcess &second = Run.Start();
  main = probe.WaitForTitled(MainCaption, 20s);
  ASSERT_NE(main, 0u);
  EXPECT_TRUE(WaitUntil([&] { return WithinBorder(probe.FrameGeometry(main), maximised); }, 10s))
      << "not opened with the stored bounds: " << frameText(main);
  EXPECT_FALSE(probe.IsMaximised(main)) << "opened maximised: the window state is not stored";
  probe.RequestClose(main);
  EXPECT_EQ(TProgramRun::WaitForExit(second), 0);
}

TEST_F(ProgramTest, InAWaylandSessionTheWindowIsStillAnX11Window) {
  TWaylandSession wayland;
  if (!wayland.Installed())
    GTEST_SKIP() << "weston is not installed";
  ASSERT_TRUE(wayland.Listening());
  // As a Wayland desktop sets it up, with the test's X server standing in for XWayland.
  wayland.Enter(Run.Environment());
  QProcess &program = Run.Start();
  const Window main = WaitForMainWindow();
  ASSERT_NE(main, 0u) << "no X11 window: the toolkit went to Wayland, where the overlay cannot work";
  Probe.RequestClose(main);
  EXPECT_EQ(TProgramRun::WaitForExit(program), 0);
}

TEST_F(ProgramTest, WithoutAnXDisplayItStopsWithAClearMessage) {
  for (const char *name : {"DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY"})
    Run.Environment().remove(name);
  QProcess &program = Run.Start({}, QProcess::SeparateChannels);
  EXPECT_EQ(TProgramRun::WaitForExit(program), 1);
  const std::string error = program.readAllStandardError().toStdString();
  EXPECT_NE(error.find("no X display"), std::string::npos) << error;
  EXPECT_FALSE(QFile::exists(Run.SettingsPath())) << "nothing was started, nothing is written";
}

TEST_F(ProgramTest, EachRenderedGraphIsDumpedWhereGStreamerDevelopersAskForIt) {
  QTemporaryDir dumps;
  Run.Environment().insert("GST_DEBUG_DUMP_DOT_DIR", dumps.path());
  const QString dir = PRAVON_TEST_MEDIA_DIR;
  QProcess &program = Run.Start({dir + "/clip.mpg", dir + "/clip.wmv"});
  const std::string last = "(2/2)" + (dir + "/clip.wmv").toStdString();
  const Window main = WaitForWindow([&](const std::string &title) { return title == last; });
  ASSERT_NE(main, 0u);

  // One graph per rendered file, each with the demuxer its file needs.
  std::vector<std::string> graphs;
  for (const auto &entry : std::filesystem::directory_iterator(dumps.path().toStdString()))
    if (entry.path().filename().string().find("pravon-rendered") != std::string::npos)
      graphs.push_back(ReadFileBytes(entry.path()));
  ASSERT_EQ(graphs.size(), 2u);
  const auto anyHas = [&](const char *element) {
    return std::any_of(graphs.begin(), graphs.end(),
                       [&](const std::string &graph) { return graph.find(element) != std::string::npos; });
  };
  EXPECT_TRUE(anyHas("mpegpsdemux"));
  EXPECT_TRUE(anyHas("asfdemux"));
  EXPECT_TRUE(graphs.front().rfind("digraph", 0) == 0) << graphs.front().substr(0, 40);

  Probe.RequestClose(main);
  EXPECT_EQ(TProgramRun::WaitForExit(program), 0);
}

} // namespace
