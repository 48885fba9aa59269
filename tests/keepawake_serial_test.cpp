// The keep-awake timer, observed from outside the program: a window of the
// test holds the keyboard focus and counts the Shift presses that reach it.
#include "playback/uMpegControl.h"
#include "support/MainWindowFixture.h"

#include "support/XWindowProbe.h"
#include <X11/XKBlib.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

class KeepAwakeTest : public MainWindowFixture {
protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    Display *d = Probe.display();
    Focused = XCreateSimpleWindow(d, DefaultRootWindow(d), 1500, 900, 100, 100, 0, 0, 0);
    XSelectInput(d, Focused, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(d, Focused);
    XSync(d, False);
    ASSERT_TRUE(WaitUntil([&] { return Probe.IsMapped(Focused); }, 5s));
  }
  void TearDown() override {
    XDestroyWindow(Probe.display(), Focused);
    XSync(Probe.display(), False);
    MainWindowFixture::TearDown();
  }
  void TakeFocus() {
    XSetInputFocus(Probe.display(), Focused, RevertToParent, CurrentTime);
    XSync(Probe.display(), False);
  }
  // Shift presses and releases that reached the test's window while Qt ran for `ms`.
  std::pair<int, int> CountShift(int milliseconds) {
    int presses = 0, releases = 0;
    Display *d = Probe.display();
    WaitUntil(
        [&] {
          while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type != KeyPress && event.type != KeyRelease)
              continue;
            const KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(event.xkey.keycode), 0, 0);
            if (sym == XK_Shift_L || sym == XK_Shift_R)
              ++(event.type == KeyPress ? presses : releases);
          }
          return false;
        },
        std::chrono::milliseconds(milliseconds), true);
    return {presses, releases};
  }

  TXWindowProbe Probe;
  Window Focused = 0;
};

TEST_F(KeepAwakeTest, InjectsWhilePlayingAndStopsAfterAPause) {
  const std::string file = Media("long.mpg", "long.mpg");
  TfmMain &form = Open();
  form.OpenMediaFile(file);
  // The program's period is 20 s; the test shortens it so that every tick
  // sees the position, which moves once a second, changed.
  form.TimerKeyEvent.setInterval(1500);
  form.TimerKeyEvent.start();
  TakeFocus();
  const auto [presses, releases] = CountShift(3500);
  EXPECT_GE(presses, 1);
  EXPECT_EQ(presses, releases) << "each press is released";

  form.FMpCon->PauseMovie(*form.FilterGraphMain);
  CountShift(1700); // the tick that still sees the movement from before
  const auto [pausedPresses, pausedReleases] = CountShift(3500);
  EXPECT_EQ(pausedPresses, 0);
  EXPECT_EQ(pausedReleases, 0);
}

TEST_F(KeepAwakeTest, NothingBeforeAnyFile) {
  TfmMain &form = Open();
  form.TimerKeyEvent.setInterval(300);
  form.TimerKeyEvent.start();
  TakeFocus();
  EXPECT_EQ(CountShift(1000).first, 0);
}

} // namespace
