// The keep-awake timer, observed from outside the program: a window of the
// test holds the keyboard focus and counts the Shift presses that reach it.
// The test runs the timer's ticks itself, each once the position it is about
// has come, instead of waiting for the program's 20 s period.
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
  // The window, with the program's own timer pushed out of the way: only the
  // test's ticks run.
  TfmMain &OpenForTicks() {
    TfmMain &form = Open();
    form.TimerKeyEvent.setInterval(3600 * 1000);
    form.TimerKeyEvent.start();
    XSetInputFocus(Probe.display(), Focused, RevertToParent, CurrentTime);
    XSync(Probe.display(), False);
    return form;
  }
  // One tick of the keep-awake timer; the Shift presses it injected (each
  // one released), as they reached the focused window.
  int Tick() {
    Form->TimerKeyEventTimer();
    return CountShift();
  }
  // Shift presses that reached the window: the injector flushed its requests
  // during the tick, so two round trips of the test's own connection let the
  // server handle them and deliver their events first.
  int CountShift() {
    Display *d = Probe.display();
    XSync(d, False);
    XSync(d, False);
    int presses = 0, releases = 0;
    const auto readPending = [&] {
      XSync(d, False);
      while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != KeyPress && event.type != KeyRelease)
          continue;
        const KeySym sym = XkbKeycodeToKeysym(d, static_cast<KeyCode>(event.xkey.keycode), 0, 0);
        if (sym == XK_Shift_L || sym == XK_Shift_R)
          ++(event.type == KeyPress ? presses : releases);
      }
    };
    readPending();
    // A count can fall between an injected press and its release, which the
    // program sends right after it: the release is waited for, not assumed.
    WaitUntil(
        [&] {
          readPending();
          return presses == releases;
        },
        2s);
    EXPECT_EQ(presses, releases) << "each press is released";
    return presses;
  }
  // Waits until the controller's position differs from `seconds`.
  bool WaitForPositionOtherThan(int32_t seconds) {
    return WaitUntil([&] { return Form->FMpCon->Position() != seconds; }, 10s, true);
  }

  TXWindowProbe Probe;
  Window Focused = 0;
};

TEST_F(KeepAwakeTest, InjectsWhilePlayingAndStopsAfterAPause) {
  TfmMain &form = OpenForTicks();
  form.OpenMediaFile(Media("long.mpg", "long.mpg"));
  for (int tick = 0; tick < 2; ++tick) {
    ASSERT_TRUE(WaitForPositionOtherThan(form.FLastPosition)) << "the position never moved";
    EXPECT_EQ(Tick(), 1) << "tick " << tick << " saw the position move";
  }
  form.FMpCon->PauseMovie(*form.FilterGraphMain);
  EXPECT_LE(Tick(), 1) << "the tick that still sees the movement from before";
  EXPECT_EQ(Tick(), 0) << "paused";
  EXPECT_EQ(Tick(), 0) << "paused";
}

TEST_F(KeepAwakeTest, StopsAtTheEndOfAFile) {
  TfmMain &form = OpenForTicks();
  form.OpenMediaFile(Media("clip.mpg", "clip.mpg")); // 3 s
  ASSERT_TRUE(WaitForPositionOtherThan(0));
  EXPECT_EQ(Tick(), 1);
  ASSERT_TRUE(WaitUntil([&] { return form.FMpCon->Position() == 3 && form.FMpCon->Max() == 3; }, 10s, true))
      << "the file never reached its end";
  EXPECT_LE(Tick(), 1) << "the tick that still sees the movement from before";
  EXPECT_TRUE(form.FMpCon->TimerEnabled()) << "the controller still reads the position at the end";
  EXPECT_EQ(Tick(), 0) << "at the end of the file";
}

TEST_F(KeepAwakeTest, ASeekWhilePausedInjectsOnce) {
  TfmMain &form = OpenForTicks();
  form.OpenMediaFile(Media("long.mpg", "long.mpg"));
  ASSERT_TRUE(WaitUntil([&] { return form.FMpCon->Max() == 100; }, 10s, true)) << "no length came";
  form.FMpCon->PauseMovie(*form.FilterGraphMain);
  Tick();
  ASSERT_EQ(Tick(), 0) << "paused";
  form.FMpCon->SeekBy('F', 10);
  EXPECT_EQ(Tick(), 1) << "the seek moved the position";
  EXPECT_EQ(Tick(), 0) << "and once only";
}

TEST_F(KeepAwakeTest, NothingBeforeAnyFile) {
  OpenForTicks();
  EXPECT_EQ(Tick(), 0);
  EXPECT_EQ(Tick(), 0);
}

TEST_F(KeepAwakeTest, TheProgramsOwnTimerTicks) {
  // The ticks above are the test's; this one is the timer's, shortened.
  TfmMain &form = OpenForTicks();
  form.OpenMediaFile(Media("long.mpg", "long.mpg"));
  form.TimerKeyEvent.setInterval(300);
  form.TimerKeyEvent.start();
  int presses = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        presses += CountShift();
        return presses >= 1;
      },
      10s, true))
      << "the timer never injected while the file played";
}

} // namespace
