// The keep-awake inhibit, seen by stand-ins for the desktop's services on a
// session bus of the test's own: the screen saver where it grants one, else
// the desktop portal (as on Wayland desktops without the former). Held while
// a file plays, released once it is paused, at its end, when the window goes
// and when the real program ends; asked again when a service appears late.
#include "platform/uScreenSaverInhibitor.h"
#include "playback/uMpegControl.h"
#include "support/FakeDesktop.h"
#include "support/MainWindowFixture.h"
#include "support/ProgramRun.h"

#include "support/XWindowProbe.h"

#include <cstdlib>

using namespace std::chrono_literals;

namespace {

// Every test with each service alone; the choice between the two:
// screensaverchoice_test.
const TDesktopServices OneServiceCases[] = {
    {"ScreenSaverOnly", true, false, false},
    {"PortalOnly", false, false, true},
};

class ScreenSaverTest : public MainWindowFixture,
                        public SessionBusSuite,
                        public ::testing::WithParamInterface<TDesktopServices> {
protected:
  using SessionBusSuite::SetUpTestSuite;
  using SessionBusSuite::TearDownTestSuite;
  void SetUp() override {
    MainWindowFixture::SetUp();
    ASSERT_TRUE(Bus->Started()) << "dbus-daemon did not start";
  }
  std::unique_ptr<TFakeDesktop> ServeDesktop() {
    auto desktop = std::make_unique<TFakeDesktop>(GetParam(), Bus->Address());
    EXPECT_TRUE(desktop->Served());
    return desktop;
  }
  // Plays the file with the program's keep-awake timer pushed out of the
  // way: the test runs the ticks itself, each once the position it is about
  // has come, instead of waiting for the 20 s period.
  TfmMain &Play(const std::string &file = "long.mpg") {
    TfmMain &form = Open();
    form.TimerKeyEvent.setInterval(3600 * 1000);
    form.TimerKeyEvent.start();
    form.OpenMediaFile(Media(file, file));
    return form;
  }
  // A tick that sees the position moved since the tick before.
  void TickAfterMovement() {
    ASSERT_TRUE(WaitUntil([&] { return Form->FMpCon->Position() != Form->FLastPosition; }, 10s, true))
        << "the position never moved";
    Form->TimerKeyEventTimer();
  }
};

TEST_P(ScreenSaverTest, HeldWhilePlayingReleasedOncePaused) {
  const auto desktop = ServeDesktop();
  TfmMain &form = Play();
  TickAfterMovement();
  ASSERT_TRUE(desktop->WaitForActive(1)) << "no inhibit while playing";
  desktop->ExpectDescribed();
  ASSERT_TRUE(WaitUntil([&] { return form.ScreenSaverInhibitor->Held(); }, 5s, true));
  // More ticks that see the position move: one inhibit at a time, not one per tick.
  for (int tick = 0; tick < 2; ++tick) {
    TickAfterMovement();
    Pump(50); // a second request would have reached the service meanwhile
    EXPECT_EQ(desktop->Active(), 1u);
    EXPECT_EQ(desktop->Requests(), 1) << "asked again while held";
  }
  EXPECT_EQ(desktop->ActiveElsewhere(), 0u) << "one service holds it, not both";

  form.FMpCon->PauseMovie(*form.FilterGraphMain);
  form.TimerKeyEventTimer(); // may still see the movement from before the pause
  form.TimerKeyEventTimer();
  EXPECT_TRUE(desktop->WaitForActive(0)) << "still inhibited after the pause";
  EXPECT_FALSE(form.ScreenSaverInhibitor->Held());

  form.FMpCon->PauseMovie(*form.FilterGraphMain); // playing again
  TickAfterMovement();
  EXPECT_TRUE(desktop->WaitForActive(1)) << "not inhibited again once resumed";
}


TEST_P(ScreenSaverTest, ReleasedAtTheEndOfAFileAndHeldForOneTickAfterASeekWhilePaused) {
  const auto desktop = ServeDesktop();
  TfmMain &form = Play("clip.mpg"); // 3 s
  TickAfterMovement();
  ASSERT_TRUE(desktop->WaitForActive(1)) << "no inhibit while playing";
  ASSERT_TRUE(WaitUntil([&] { return form.FMpCon->Position() == 3 && form.FMpCon->Max() == 3; }, 10s, true))
      << "the file never reached its end";
  form.TimerKeyEventTimer(); // may still see the movement before the end
  form.TimerKeyEventTimer();
  EXPECT_TRUE(desktop->WaitForActive(0)) << "still inhibited at the end of the file";

  form.FMpCon->PauseMovie(*form.FilterGraphMain);
  form.FMpCon->SeekBy('B', 2);
  form.TimerKeyEventTimer();
  EXPECT_TRUE(desktop->WaitForActive(1)) << "the tick after a seek sees the position moved";
  form.TimerKeyEventTimer();
  EXPECT_TRUE(desktop->WaitForActive(0)) << "held past the one tick after the seek";
}

TEST_P(ScreenSaverTest, ReleasedWhenTheWindowGoes) {
  const auto desktop = ServeDesktop();
  Play();
  TickAfterMovement();
  ASSERT_TRUE(desktop->WaitForActive(1));
  Form.reset();
  EXPECT_TRUE(desktop->WaitForActive(0)) << "the inhibit outlived the window";
  EXPECT_EQ(desktop->Releases(), 1);
}

TEST_P(ScreenSaverTest, AskedAgainWhenTheServiceAppearsLate) {
  TfmMain &form = Play();
  // Ticks with no service on the bus: nothing fails. Each waits a second for
  // the position, long enough for the bus to answer the one before.
  TickAfterMovement();
  TickAfterMovement();
  EXPECT_FALSE(form.ScreenSaverInhibitor->Held());
  // The service comes while the request of a tick is still on its way (sent
  // before it came, answered with its absence): it is asked without waiting
  // for another tick.
  TickAfterMovement();
  const auto desktop = ServeDesktop();
  EXPECT_TRUE(desktop->WaitForActive(1)) << "the inhibit was not asked for again";
}

TEST_P(ScreenSaverTest, RealProgramReleasesWhenItEnds) {
  const auto desktop = ServeDesktop();
  TProgramRun run;
  run.Environment().insert("DBUS_SESSION_BUS_ADDRESS", Bus->Address());
  // The program's own tick, every 20 s, shortened: the first one after the
  // file started sees the position moved.
  run.Environment().insert("PRAVON_TEST_KEEP_AWAKE_MS", "1500");
  const QString file = QString(PRAVON_TEST_MEDIA_DIR) + "/long.mpg";
  QProcess &program = run.Start({file});
  ASSERT_TRUE(desktop->WaitForActive(1, 30s)) << "the program never inhibited";
  TXWindowProbe probe;
  const std::string caption = "(1/1)" + file.toStdString();
  const auto windows = probe.Find([&](const std::string &title) { return title == caption; });
  ASSERT_EQ(windows.size(), 1u);
  probe.RequestClose(windows.front());
  EXPECT_EQ(TProgramRun::WaitForExit(program), 0);
  EXPECT_TRUE(desktop->WaitForActive(0)) << "the inhibit outlived the program";
  EXPECT_EQ(desktop->Releases(), 1) << "released by the program, not by its leaving the bus";
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScreenSaverTest, ::testing::ValuesIn(OneServiceCases),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
