// The Shift press of the keep-awake timer, watched from outside: a window of
// the test holds the keyboard focus and must receive the press and release.
// Runs alone because it moves the X server's keyboard focus.

#include "platform/uKeyInjector.h"

#include <gtest/gtest.h>

// After GoogleTest: X11's macros (None, Bool) break its headers.
#include "platform/uX11Display.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Waits for the next event of `mask` on `window`; false when none comes within
// `seconds` (a bound for a hung server, not a measure of speed).
bool NextEvent(Display *display, Window window, long mask, XEvent &event, int seconds = 10) {
  for (int waited = 0; waited < seconds * 10; ++waited) {
    if (XCheckWindowEvent(display, window, mask, &event))
      return true;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 100);
  }
  return false;
}

// A mapped top-level window of its own connection that has the keyboard focus.
class TFocusedWindow {
public:
  TFocusedWindow() : FDisplay(OpenX11Display()) {
    if (!FDisplay)
      return;
    Display *display = FDisplay.get();
    FWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(display, FWindow, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
    XMapWindow(display, FWindow);
    XEvent event;
    if (!NextEvent(display, FWindow, StructureNotifyMask, event) || event.type != MapNotify)
      return;
    XSetInputFocus(display, FWindow, RevertToPointerRoot, CurrentTime);
    // The server's own answer says who has the focus: the focus events that
    // arrive first can be those of a focus that follows the pointer (left so
    // by an earlier program on the same server), which come and go on their own.
    for (int tries = 0; tries < 100 && !FFocused; ++tries) {
      if (!NextEvent(display, FWindow, FocusChangeMask, event, 1))
        continue;
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      FFocused = event.type == FocusIn && focus == FWindow;
    }
    // Key events only from here on: the focus events are spent.
    while (XCheckWindowEvent(display, FWindow, FocusChangeMask, &event)) {
    }
  }
  ~TFocusedWindow() {
    if (FWindow)
      XDestroyWindow(FDisplay.get(), FWindow);
  }
  bool Focused() const { return FFocused; }

  // The key symbol of the next key event, or NoSymbol when none came.
  KeySym NextKey(int type) {
    XEvent event;
    if (!NextEvent(FDisplay.get(), FWindow, KeyPressMask | KeyReleaseMask, event) || event.type != type)
      return NoSymbol;
    return XLookupKeysym(&event.xkey, 0);
  }

private:
  TX11Display FDisplay;
  Window FWindow = 0;
  bool FFocused = false;
};

// A private X server without the XTEST extension, started for one test.
class TServerWithoutXTest {
public:
  TServerWithoutXTest() {
    int fds[2];
    if (pipe(fds) != 0)
      return;
    const std::string displayFd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", displayFd, "-extension", "XTEST", "-nolisten", "tcp",
                                      "-screen", "0", "320x240x24"};
    std::vector<char *> argv;
    for (std::string &arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&FPid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      FPid = 0;
      close(fds[0]);
      return;
    }
    // Xvfb writes the display number it chose once it accepts connections.
    std::string number;
    pollfd fd{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&fd, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    if (!number.empty())
      FName = ":" + number;
  }
  ~TServerWithoutXTest() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  bool Started() const { return FPid > 0; }
  const std::string &Name() const { return FName; }

private:
  pid_t FPid = 0;
  std::string FName;
};

} // namespace

TEST(KeyInjector, ShiftPressAndReleaseReachTheFocusedWindow) {
  TFocusedWindow window;
  ASSERT_TRUE(window.Focused()) << "the test window did not get the keyboard focus";
  TKeyInjector injector;
  ASSERT_TRUE(injector.InjectShiftPress());
  EXPECT_EQ(window.NextKey(KeyPress), static_cast<KeySym>(XK_Shift_L));
  EXPECT_EQ(window.NextKey(KeyRelease), static_cast<KeySym>(XK_Shift_L));

  // Every call injects once more.
  ASSERT_TRUE(injector.InjectShiftPress());
  EXPECT_EQ(window.NextKey(KeyPress), static_cast<KeySym>(XK_Shift_L));
  EXPECT_EQ(window.NextKey(KeyRelease), static_cast<KeySym>(XK_Shift_L));
}

TEST(KeyInjector, ServerWithoutXTestGetsNothingAndNothingFails) {
  TServerWithoutXTest server;
  if (!server.Started())
    GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not report its display";
  ASSERT_TRUE(OpenX11Display(server.Name().c_str())) << "the server without XTEST does not accept connections";
  TKeyInjector injector(server.Name().c_str());
  EXPECT_FALSE(injector.InjectShiftPress());
  EXPECT_FALSE(injector.InjectShiftPress());
}
