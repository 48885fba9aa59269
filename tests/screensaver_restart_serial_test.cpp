// The screen-saver inhibit across a restart of the service: an inhibit lives
// in the service process that granted it, so when another process takes the
// service's name (at once, or after a while without one) the player asks the
// new one while it plays, and later releases it there.
#include "platform/uScreenSaverInhibitor.h"
#include "playback/uMpegControl.h"
#include "support/FakeScreenSaver.h"
#include "support/MainWindowFixture.h"

#include "support/XWindowProbe.h"

using namespace std::chrono_literals;

namespace {

struct TRestartCase {
  const char *Name;
  int ServiceGoneMs; // how long no process holds the service's name
};

class ScreenSaverRestartTest : public MainWindowFixture,
                               public SessionBusSuite,
                               public ::testing::WithParamInterface<TRestartCase> {
protected:
  using SessionBusSuite::SetUpTestSuite;
  using SessionBusSuite::TearDownTestSuite;
};

TEST_P(ScreenSaverRestartTest, TheNewServiceIsAskedWhilePlaying) {
  ASSERT_TRUE(Bus->Started()) << "dbus-daemon did not start";
  auto first = std::make_unique<TFakeScreenSaver>();
  ASSERT_TRUE(first->Serve(Bus->Address()));
  TfmMain &form = Open();
  form.OpenMediaFile(Media("long.mpg", "long.mpg"));
  // The keep-awake tick shortened from 20 s: each one sees the position moved.
  form.TimerKeyEvent.setInterval(1500);
  form.TimerKeyEvent.start();
  ASSERT_TRUE(WaitUntil([&] { return first->Active().size() == 1; }, 10s, true)) << "no inhibit while playing";

  first.reset(); // the service ends: its inhibits end with it
  Pump(GetParam().ServiceGoneMs);
  TFakeScreenSaver second;
  ASSERT_TRUE(second.Serve(Bus->Address()));
  EXPECT_TRUE(WaitUntil([&] { return second.Active().size() == 1; }, 10s, true))
      << "the restarted service was never asked: the desktop may sleep during playback";
  EXPECT_TRUE(WaitUntil([&] { return form.ScreenSaverInhibitor->Held(); }, 5s, true));

  form.FMpCon->PauseMovie(*form.FilterGraphMain);
  EXPECT_TRUE(WaitUntil([&] { return second.Active().empty(); }, 10s, true))
      << "the new service's inhibit outlived the pause";
  EXPECT_EQ(second.UnInhibitCalls(), 1);
}

INSTANTIATE_TEST_SUITE_P(Restarts, ScreenSaverRestartTest,
                         ::testing::Values(TRestartCase{"AtOnce", 0}, TRestartCase{"AfterAWhile", 3500}),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
