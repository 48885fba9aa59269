// The program under a real window manager (openbox), which frames its window:
// the stored bounds are the outer bounds, and they come back unchanged; the
// overlay leaves the focus where it is; a second start activates the first.
#include "settings/IniSetting.h"
#include "support/ProgramRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ManagedDisplay.h"

using namespace std::chrono_literals;

namespace {

std::string SettingsWithBounds(int top, int left, int width, int height) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("settings.xml").toStdString();
  TIniSet store(path);
  store.SetTop(top);
  store.SetLeft(left);
  store.SetWidth(width);
  store.SetHeight(height);
  store.Save();
  return ReadFileBytes(QString::fromStdString(path));
}

int ReadBound(const std::string &file, const std::string &name) {
  const std::string open = "<" + name + ">";
  const size_t at = file.find(open);
  return at == std::string::npos ? -1 : std::stoi(file.substr(at + open.size()));
}

struct FramedCase {
  const char *what;
  std::string settings;   // the settings file before the run
  QRect outer;            // where the frame must be, and its size
  bool written;           // the run writes the bounds back (else the file stays as it was)
};

// Runs the program under openbox on `settings`; the frame must settle at the
// expected outer bounds and come back unchanged in the file.
void ExpectFramedRun(const std::string &display, const FramedCase &c) {
  SCOPED_TRACE(c.what);
  TProgramRun run;
  WriteFileBytes(run.SettingsPath(), c.settings);
  run.Environment().insert("DISPLAY", QString::fromStdString(display));
  QProcess &program = run.Start();

  TXWindowProbe probe(display.c_str());
  if (!c.written) {
    // The unreadable file is reported before the window comes up.
    const Window box = probe.WaitForTitled("Pravon", 20s);
    ASSERT_NE(box, 0u) << "no error box";
    probe.RequestClose(box);
  }
  const Window main = probe.WaitForTitled("Pravon2", 20s);
  ASSERT_NE(main, 0u);
  // The frame settles once the manager has framed the window; before that
  // the window is its own outer bounds, so both are waited for together.
  EXPECT_TRUE(WaitUntil(
      [&] { return probe.FrameGeometry(main) == c.outer && probe.Geometry(main).height() < c.outer.height(); },
      10s))
      << "frame at " << probe.FrameGeometry(main).x() << "," << probe.FrameGeometry(main).y() << " size "
      << probe.FrameGeometry(main).width() << "x" << probe.FrameGeometry(main).height() << ", client at "
      << probe.Geometry(main).x() << "," << probe.Geometry(main).y() << " height " << probe.Geometry(main).height()
      << " (smaller than the outer bounds once framed)";

  probe.RequestClose(main);
  ASSERT_EQ(TProgramRun::WaitForExit(program), 0);
  const std::string written = ReadFileBytes(run.SettingsPath());
  if (!c.written) {
    EXPECT_EQ(written, c.settings) << "the unreadable file was written over";
    return;
  }
  EXPECT_EQ(ReadBound(written, "TOP"), c.outer.top()) << "the frame, not the client area, is at the stored place";
  EXPECT_EQ(ReadBound(written, "LEFT"), c.outer.left());
  EXPECT_EQ(ReadBound(written, "WIDTH"), c.outer.width()) << "a framed window must not grow from run to run";
  EXPECT_EQ(ReadBound(written, "HEIGHT"), c.outer.height());
}

// The stored bounds are the outer bounds, and they come back unchanged; so
// are the designed ones (460 by 363 at 361, 140) wherever they stand in.
TEST(WindowManager, OuterBoundsSurviveAFramedRun) {
  TOpenboxDisplay openbox;
  if (const std::string missing = openbox.Missing(); !missing.empty())
    GTEST_SKIP() << missing;

  const FramedCase cases[] = {
      {"stored bounds", SettingsWithBounds(120, 80, 640, 520), QRect(80, 120, 640, 520), true},
      {"no size: the designed one", SettingsWithBounds(100, 100, 0, 0), QRect(100, 100, 460, 363), true},
      {"sizes below nothing, off the screen: brought on whole", SettingsWithBounds(-5000, -5000, -1, -400),
       QRect(0, 0, 460, 363), true},
      {"unreadable settings: the designed bounds", "not XML", QRect(361, 140, 460, 363), false},
  };
  for (const FramedCase &c : cases)
    ExpectFramedRun(openbox.DisplayName(), c);
}

// A window of another program that has the keyboard focus, on the given display.
class TForeignWindow {
public:
  explicit TForeignWindow(TXWindowProbe &probe) : FProbe(probe) {
    Display *d = FProbe.display();
    FWindow = XCreateSimpleWindow(d, DefaultRootWindow(d), 700, 500, 200, 150, 0, 0, 0);
    XMapWindow(d, FWindow);
    XSync(d, False);
  }
  ~TForeignWindow() {
    XDestroyWindow(FProbe.display(), FWindow);
    XSync(FProbe.display(), False);
  }
  // Maps the window and gives it the focus until it holds for a second: a
  // window manager that is still starting may pass over the first request
  // or put the focus elsewhere when it is ready.
  bool TakeFocus() {
    Display *d = FProbe.display();
    return WaitUntil(
        [&] {
          if (!FProbe.IsMapped(FWindow)) {
            XMapWindow(d, FWindow);
            XSync(d, False);
            return false;
          }
          XSetInputFocus(d, FWindow, RevertToParent, CurrentTime);
          XSync(d, False);
          return !WaitUntil([&] { return FProbe.Focus() != FWindow; }, 1s);
        },
        15s);
  }
  Window Id() const { return FWindow; }

private:
  TXWindowProbe &FProbe;
  Window FWindow = 0;
};

// The user types in another program while the player opens its files and is
// resized: the overlay shows each time, and the focus stays where it is.
TEST(WindowManager, TheOverlayLeavesTheFocusWithAnotherProgram) {
  // New windows are not focused, so the player never has the focus by itself.
  QTemporaryDir config;
  const std::string rc = config.filePath("rc.xml").toStdString();
  WriteFileBytes(std::filesystem::path(rc),
                 "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                 "<focus><focusNew>no</focusNew></focus></openbox_config>\n");
  TOpenboxDisplay openbox({"--config-file", QString::fromStdString(rc)});
  if (const std::string missing = openbox.Missing(); !missing.empty())
    GTEST_SKIP() << missing;

  TXWindowProbe probe(openbox.DisplayName().c_str());
  TForeignWindow other(probe);
  ASSERT_TRUE(other.TakeFocus());

  TProgramRun run;
  WriteFileBytes(run.SettingsPath(), SettingsWithBounds(40, 40, 640, 520));
  openbox.Enter(run.Environment());
  const std::string clip = std::string(PRAVON_TEST_MEDIA_DIR) + "/long.mpg";
  QProcess &program = run.Start({QString::fromStdString(clip)});

  // The start-up open shows the overlay (right after it sets the caption).
  Window main = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto windows = probe.FindTitled("(1/1)" + clip);
        main = windows.empty() ? 0 : windows.front();
        return main != 0;
      },
      30s))
      << "the file was not opened";
  EXPECT_FALSE(WaitUntil([&] { return probe.Focus() != other.Id(); }, 2s)) << "the start-up open took the focus";

  // A resize shows it again.
  ASSERT_TRUE(other.TakeFocus());
  XResizeWindow(probe.display(), main, 600, 480);
  XSync(probe.display(), False);
  ASSERT_TRUE(WaitUntil([&] { return probe.Geometry(main).size() == QSize(600, 480); }, 10s));
  EXPECT_FALSE(WaitUntil([&] { return probe.Focus() != other.Id(); }, 2s)) << "the resize took the focus";

  probe.RequestClose(main);
  EXPECT_EQ(TProgramRun::WaitForExit(program), 0);
}

// A second start asks the window manager to activate the running player (as
// a task bar does, with the time of the request): under openbox it gets the
// focus from the program the user was in.
TEST(WindowManager, ASecondStartActivatesTheFirst) {
  TOpenboxDisplay openbox;
  if (const std::string missing = openbox.Missing(); !missing.empty())
    GTEST_SKIP() << missing;
  TXWindowProbe probe(openbox.DisplayName().c_str());
  TProgramRun run;
  openbox.Enter(run.Environment());
  QProcess &first = run.Start();
  const Window main = probe.WaitForTitled("Pravon2", 20s);
  ASSERT_NE(main, 0u);
  TForeignWindow other(probe);
  ASSERT_TRUE(other.TakeFocus());

  QProcess &second = run.Start();
  EXPECT_EQ(TProgramRun::WaitForExit(second), 0);
  EXPECT_TRUE(WaitUntil([&] { return probe.Focus() == main; }, 10s)) << "the running player was not activated";

  probe.RequestClose(main);
  EXPECT_EQ(TProgramRun::WaitForExit(first), 0);
}

} // namespace
