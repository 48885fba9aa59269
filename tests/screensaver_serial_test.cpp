// The screen-saver inhibit, seen by a stand-in screen saver on a session bus
// of the test's own: held while a file plays, released once it is paused,
// when the window goes and when the real program ends; asked again when the
// service appears late.
#include "platform/uScreenSaverInhibitor.h"
#include "playback/uMpegControl.h"
#include "support/FakeScreenSaver.h"
#include "support/MainWindowFixture.h"
#include "support/ProgramRun.h"

#include "support/XWindowProbe.h"

#include <algorithm>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

class ScreenSaverTest : public MainWindowFixture, public SessionBusSuite {
protected:
  using SessionBusSuite::SetUpTestSuite;
  using SessionBusSuite::TearDownTestSuite;
  void SetUp() override {
    MainWindowFixture::SetUp();
    ASSERT_TRUE(Bus->Started()) << "dbus-daemon did not start";
  }
  // Plays a long file with the keep-awake tick shortened from 20 s, so that
  // every tick sees the position, which moves once a second, changed.
  TfmMain &Play() {
    TfmMain &form = Open();
    form.OpenMediaFile(Media("long.mpg", "long.mpg"));
    form.TimerKeyEvent.setInterval(1500);
    form.TimerKeyEvent.start();
    return form;
  }
  static bool WaitForActive(const TFakeScreenSaver &saver, size_t count, std::chrono::milliseconds timeout = 10s) {
    return WaitUntil([&] { return saver.Active().size() == count; }, timeout, true);
  }
};

TEST_F(ScreenSaverTest, HeldWhilePlayingReleasedOncePaused) {
  TFakeScreenSaver saver;
  ASSERT_TRUE(saver.Serve(Bus->Address()));
  TfmMain &form = Play();
  ASSERT_TRUE(WaitForActive(saver, 1)) << "no inhibit while playing";
  EXPECT_EQ(saver.Active().begin()->second, "Pravon");
  // More ticks that see the position move. (A tick that sees no movement
  // because the machine stalled may release it and the next take it again.)
  size_t mostHeld = 0;
  WaitUntil(
      [&] {
        mostHeld = std::max(mostHeld, saver.Active().size());
        return false;
      },
      4500ms, true);
  EXPECT_EQ(mostHeld, 1u) << "one inhibit at a time, not one per tick";
  ASSERT_TRUE(WaitForActive(saver, 1));
  EXPECT_TRUE(WaitUntil([&] { return form.ScreenSaverInhibitor->Held(); }, 5s, true));

  form.FMpCon->PauseMovie(*form.FilterGraphMain);
  EXPECT_TRUE(WaitForActive(saver, 0)) << "still inhibited after the pause";
  EXPECT_FALSE(form.ScreenSaverInhibitor->Held());

  form.FMpCon->PauseMovie(*form.FilterGraphMain); // playing again
  EXPECT_TRUE(WaitForActive(saver, 1)) << "not inhibited again once resumed";
}

TEST_F(ScreenSaverTest, ReleasedWhenTheWindowGoes) {
  TFakeScreenSaver saver;
  ASSERT_TRUE(saver.Serve(Bus->Address()));
  Play();
  ASSERT_TRUE(WaitForActive(saver, 1));
  Form.reset();
  EXPECT_TRUE(WaitForActive(saver, 0)) << "the inhibit outlived the window";
  EXPECT_EQ(saver.UnInhibitCalls(), 1);
}

TEST_F(ScreenSaverTest, AskedAgainWhenTheServiceAppearsLate) {
  TfmMain &form = Play();
  Pump(3500); // ticks with no screen saver on the bus: nothing fails
  EXPECT_FALSE(form.ScreenSaverInhibitor->Held());
  TFakeScreenSaver saver;
  ASSERT_TRUE(saver.Serve(Bus->Address()));
  EXPECT_TRUE(WaitForActive(saver, 1)) << "the inhibit was not asked for again";
}

TEST_F(ScreenSaverTest, RealProgramReleasesWhenItEnds) {
  TFakeScreenSaver saver;
  ASSERT_TRUE(saver.Serve(Bus->Address()));
  TProgramRun run;
  run.Environment().insert("DBUS_SESSION_BUS_ADDRESS", Bus->Address());
  const QString file = QString(PRAVON_TEST_MEDIA_DIR) + "/long.mpg";
  QProcess &program = run.Start({file});
  // The program's own tick comes every 20 s; the first one after the file
  // started sees the position moved.
  ASSERT_TRUE(WaitForActive(saver, 1, 60s)) << "the program never inhibited";
  TXWindowProbe probe;
  const std::string caption = "(1/1)" + file.toStdString();
  const auto windows = probe.Find([&](const std::string &title) { return title == caption; });
  ASSERT_EQ(windows.size(), 1u);
  probe.RequestClose(windows.front());
  EXPECT_EQ(TProgramRun::WaitForExit(program), 0);
  EXPECT_TRUE(WaitForActive(saver, 0)) << "the inhibit outlived the program";
  EXPECT_EQ(saver.UnInhibitCalls(), 1) << "released by the program, not by its leaving the bus";
}

} // namespace
