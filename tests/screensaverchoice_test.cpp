// Which desktop service holds the keep-awake inhibit, seen by stand-ins on a
// session bus of the test's own: the screen saver where it grants one, as
// before the portal was known; the desktop portal where the screen saver is
// absent or refuses. The inhibitor alone, without a player around it (the
// player with each service: screensaver_serial_test).
#include "platform/uScreenSaverInhibitor.h"
#include "support/FakeDesktop.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const TDesktopServices Desktops[] = {
    {"ScreenSaverOnly", true, false, false},
    {"PortalOnly", false, false, true},
    {"Both", true, false, true},
    {"RefusingScreenSaverAndPortal", true, true, true},
};

class ScreenSaverChoiceTest : public ::testing::TestWithParam<TDesktopServices>, public SessionBusSuite {
protected:
  using SessionBusSuite::SetUpTestSuite;
  using SessionBusSuite::TearDownTestSuite;
};

TEST_P(ScreenSaverChoiceTest, OneServiceHoldsTheInhibitAndReleasesIt) {
  ASSERT_TRUE(Bus->Started()) << "dbus-daemon did not start";
  const TFakeDesktop desktop(GetParam(), Bus->Address());
  ASSERT_TRUE(desktop.Served());
  TScreenSaverInhibitor inhibitor;
  inhibitor.SetInhibited(true);
  ASSERT_TRUE(desktop.WaitForActive(1)) << "no inhibit where it belongs";
  desktop.ExpectDescribed();
  EXPECT_TRUE(WaitUntil([&] { return inhibitor.Held(); }, 5s, true));
  EXPECT_EQ(desktop.ActiveElsewhere(), 0u) << "one service holds it, not both";
  EXPECT_EQ(desktop.Requests(), 1);

  inhibitor.SetInhibited(false);
  EXPECT_TRUE(desktop.WaitForActive(0)) << "not released";
  EXPECT_EQ(desktop.Releases(), 1);
  EXPECT_FALSE(inhibitor.Held());
}

// The services come right after the inhibit was asked for, while the request
// is on its way (sent before they came): they are asked once it has been
// answered, with no further call. (With both, the portal may then be asked
// first: it holds the inhibit as well.)
TEST_P(ScreenSaverChoiceTest, ServicesThatComeWhileItIsAskedForAreAsked) {
  ASSERT_TRUE(Bus->Started()) << "dbus-daemon did not start";
  TScreenSaverInhibitor inhibitor;
  inhibitor.SetInhibited(true);
  const TFakeDesktop desktop(GetParam(), Bus->Address());
  ASSERT_TRUE(desktop.Served());
  EXPECT_TRUE(WaitUntil([&] { return desktop.Active() + desktop.ActiveElsewhere() == 1; }, 10s, true))
      << "the services that came were not asked";
  EXPECT_TRUE(WaitUntil([&] { return inhibitor.Held(); }, 5s, true));
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScreenSaverChoiceTest, ::testing::ValuesIn(Desktops),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
