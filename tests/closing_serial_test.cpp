// The ends of the program other than a plain close. Key presses still on
// their way when the main window closes (held back behind a key dispatch in
// progress, or queued behind the close request) do nothing: no file starts
// playing in the hidden window and no dialog opens over a closed program.
// And when the X server goes away under a playing program, it ends at once,
// with an error code and a message, after writing its settings file whole.
#include "media/uFilterGraph.h"
#include "settings/IniSetting.h"
#include "support/MainWindowFixture.h"
#include "support/ModalRecorder.h"
#include "support/PrivateXServer.h"
#include "support/ProgramRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>
#include <filesystem>

#include "support/XKeyboard.h"
#include "support/XWindowProbe.h"
#include <X11/keysym.h>
#undef KeyPress // Xlib's event number; the key events here are Qt's

using namespace std::chrono_literals;

namespace {

struct TLateKey {
  const char *Name;
  Qt::Key Key; // a command that plays a file or opens a dialog
};

const TLateKey LateKeys[] = {
    {"PlayAgain", Qt::Key_D},        {"NextFile", Qt::Key_F},       {"PreviousFile", Qt::Key_A},
    {"OpenFileDialog", Qt::Key_O},   {"OpenPlayList", Qt::Key_L},   {"OpenFolder", Qt::Key_F2},
};

class ClosingTest : public MainWindowFixture, public ::testing::WithParamInterface<TLateKey> {
protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // This test's process is no program that ends with its window.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  static void Post(QWindow *window, Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, modifiers, QString(), autoRepeat));
  }
};

TEST_P(ClosingTest, PressesOnTheirWayWhenTheWindowClosesDoNothing) {
  TfmMain &form = Open();
  form.OpenMediaFile(Media("one.mpg", "clip.mpg"));
  form.OpenMediaFile(Media("two.mpg", "clip.mpg"));
  ASSERT_TRUE(form.FilterGraphMain->Active());
  const std::string caption = Caption();
  TModalRecorder modals;

  QWindow *window = form.windowHandle();
  // A press whose dispatch runs the events behind it (as every dispatch
  // does), the close button clicked meanwhile, and presses of the key queued
  // behind the close: a plain one and a repeat of the key held down.
  Post(window, Qt::Key_Shift, Qt::ShiftModifier, false);
  QCoreApplication::postEvent(window, new QCloseEvent);
  Post(window, GetParam().Key, Qt::NoModifier, false);
  Post(window, GetParam().Key, Qt::NoModifier, true);

  ASSERT_TRUE(WaitUntil([&] { return !form.isVisible() && form.KeyDispatchCount() >= 1; }, 10s, true))
      << "the window did not close";
  Pump(300); // room for a press that wrongly runs after the close

  EXPECT_FALSE(form.FilterGraphMain->Active()) << "a file started playing in the closed window";
  EXPECT_TRUE(modals.Modals().empty()) << "a dialog opened after the window closed: "
                                       << modals.Modals().front().ClassName.toStdString();
  EXPECT_EQ(Caption(), caption);
  EXPECT_EQ(form.KeyDispatchCount(), 1) << "presses ran after the close";
}

INSTANTIATE_TEST_SUITE_P(LateKeys, ClosingTest, ::testing::ValuesIn(LateKeys),
                         [](const auto &info) { return std::string(info.param.Name); });

// True once the status bar's volume panel (right of the time panel, left
// of the size grip) shows text: its pixels are no longer all one colour.
bool VolumePanelShowsText(const QImage &window) {
  constexpr int StatusBarHeight = 19, VolumePanelLeft = 310, SizeGripWidth = 20;
  if (window.width() <= VolumePanelLeft + SizeGripWidth || window.height() <= StatusBarHeight)
    return false;
  const QImage panel = window.copy(VolumePanelLeft, window.height() - StatusBarHeight + 2,
                                   window.width() - VolumePanelLeft - SizeGripWidth, StatusBarHeight - 4);
  for (int y = 0; y < panel.height(); ++y)
    for (int x = 0; x < panel.width(); ++x)
      if (panel.pixel(x, y) != panel.pixel(0, 0))
        return true;
  return false;
}

TEST(LostXServer, APlayingProgramEndsAtOnceWithItsSettingsWritten) {
  TPrivateXServer server;
  ASSERT_TRUE(server.Started()) << "no private X server";
  TProgramRun run;
  run.Environment().insert("DISPLAY", QString::fromStdString(server.Name()));
  run.Environment().remove("DBUS_SESSION_BUS_ADDRESS");
  const QString file = QString(PRAVON_TEST_MEDIA_DIR) + "/long.mpg";
  QProcess &program = run.Start({file}, QProcess::SeparateChannels);
  QRect shown;
  {
    // Every connection to the server is closed before it goes: Xlib ends a
    // process whose connection breaks.
    TXWindowProbe probe(server.Name().c_str());
    // The caption names the file once it plays.
    const Window main = probe.WaitForTitled("(1/1)" + file.toStdString(), 30s);
    ASSERT_NE(main, 0u) << "the file never played";
    // Bounds and a volume that differ from those the program started with:
    // the window moved, one step of the volume down key.
    XMoveWindow(probe.display(), main, 120, 80);
    XSetInputFocus(probe.display(), main, RevertToParent, CurrentTime);
    XSync(probe.display(), False);
    TXKeyboard keyboard(server.Name().c_str());
    ASSERT_TRUE(keyboard.Usable());
    keyboard.Tap(XK_e);
    ASSERT_TRUE(WaitUntil([&] { return VolumePanelShowsText(probe.Grab(main)); }, 20s))
        << "the volume key was not taken";
    // The status bar's texts can still widen the window once the file plays:
    // the bounds to compare with are the ones it keeps (no window manager:
    // the outer bounds), read last thing before the server goes.
    // 1.5 s unchanged: longer than the status tick.
    ASSERT_TRUE(WaitUntilSteady([&] { return probe.Geometry(main); }, 75, 20s, shown))
        << "the window's bounds never settled";
    EXPECT_EQ(shown.topLeft(), QPoint(120, 80));
  }

  const auto killed = std::chrono::steady_clock::now();
  server.Kill();
  const int code = TProgramRun::WaitForExit(program, 20000);
  const auto ended = std::chrono::steady_clock::now() - killed;
  ASSERT_NE(code, -1) << "the program did not end by itself (a hang, or a crash)";
  EXPECT_NE(code, 0);
  EXPECT_LT(ended, 2s) << "the program took "
                       << std::chrono::duration_cast<std::chrono::milliseconds>(ended).count() << " ms to end";
  EXPECT_TRUE(program.readAllStandardError().contains("the connection to the X server was lost"));

  ASSERT_TRUE(std::filesystem::exists(run.SettingsPath().toStdString())) << "the settings were not written";
  TIniSet written(run.SettingsPath().toStdString()); // throws for a file that is not whole
  EXPECT_EQ(written.Sound(), 350) << "the start volume, 400, one step down";
  EXPECT_EQ(QRect(written.Left(), written.Top(), written.Width(), written.Height()), shown);
}

} // namespace
