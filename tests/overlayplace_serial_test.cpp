// Where the overlay stands on a desktop whose window manager handles the
// main window: over the main window's lower part, whatever the manager does
// with windows it manages, after the start-up open, after F and after the
// main window moved. Under weston's X window manager (a Wayland session with
// XWayland) and under openbox.
#include "settings/IniSetting.h"
#include "support/PrivateXServer.h"
#include "support/ProgramRun.h"
#include "support/WaylandSession.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/XKeyboard.h"
#include "support/XWindowProbe.h"
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

// An X display with a window manager, and the environment a program gets there.
class TDesktop {
public:
  virtual ~TDesktop() = default;
  // Empty when it runs; else why not (the test is skipped).
  virtual std::string Missing() = 0;
  virtual std::string DisplayName() = 0;
  virtual void Enter(QProcessEnvironment &environment) = 0;
  // Types `key` into `window`.
  virtual void Type(TXWindowProbe &probe, Window window, KeySym key) = 0;
  // Whether the window manager moves a window when its program asks.
  virtual bool MovesOnRequest() const = 0;
};

class TWestonDesktop : public TDesktop {
public:
  std::string Missing() override {
    if (!FSession.Installed())
      return "weston or Xwayland is not installed";
    return FSession.Listening() && !DisplayName().empty() ? "" : "weston did not start XWayland";
  }
  std::string DisplayName() override { return FSession.XDisplay(); }
  void Enter(QProcessEnvironment &environment) override { FSession.Enter(environment); }
  // Headless, weston has no keyboard: XWayland has no key presses to give,
  // from XTEST either. The press is sent to the window as an event.
  void Type(TXWindowProbe &probe, Window window, KeySym key) override {
    Display *d = probe.display();
    XEvent event{};
    event.xkey.display = d;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(d);
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(d, key);
    for (const int type : {KeyPress, KeyRelease}) {
      event.type = type;
      XSendEvent(d, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XSync(d, False);
  }
  // Only its user moves windows, with the pointer; headless it has none.
  bool MovesOnRequest() const override { return false; }

private:
  TWaylandSession FSession{TWaylandSession::WithXWayland};
};

class TOpenboxDesktop : public TDesktop {
public:
  std::string Missing() override {
    if (!FServer.Started())
      return "no private X server";
    return FServer.StartWindowManager("openbox") ? "" : "openbox is not installed";
  }
  std::string DisplayName() override { return FServer.Name(); }
  void Enter(QProcessEnvironment &environment) override {
    environment.insert("DISPLAY", QString::fromStdString(DisplayName()));
  }
  void Type(TXWindowProbe &probe, Window window, KeySym key) override {
    XSetInputFocus(probe.display(), window, RevertToParent, CurrentTime);
    XSync(probe.display(), False);
    TXKeyboard keyboard(DisplayName().c_str());
    ASSERT_TRUE(keyboard.Usable());
    keyboard.Tap(key);
  }
  bool MovesOnRequest() const override { return true; }

private:
  TPrivateXServer FServer;
};

struct TDesktopCase {
  const char *Name;
  std::unique_ptr<TDesktop> (*Make)();
};

const TDesktopCase DesktopCases[] = {
    {"WestonWithXWayland", [] { return std::unique_ptr<TDesktop>(new TWestonDesktop); }},
    {"Openbox", [] { return std::unique_ptr<TDesktop>(new TOpenboxDesktop); }},
};

std::string Text(const QRect &r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
         std::to_string(r.y());
}

class OverlayPlacement : public ::testing::TestWithParam<TDesktopCase> {
protected:
  // The overlay is shown and lies in the lower part of the main window: inside
  // its client area, and below its middle. What it found goes to `seen`.
  bool OverlayInLowerPart(TXWindowProbe &probe, Window main, std::string &seen) {
    const auto overlays = probe.Find([](const std::string &title) { return title == "fmFileList"; });
    const QRect window = probe.Geometry(main);
    seen = "main window " + Text(window) + " (frame " + Text(probe.FrameGeometry(main)) + "), overlay ";
    if (overlays.size() != 1) {
      seen += std::to_string(overlays.size()) + " shown" + FLastShown;
      return false;
    }
    const QRect overlay = probe.Geometry(overlays.front());
    seen += Text(overlay);
    FLastShown = ", last shown at " + Text(overlay);
    return window.contains(overlay) && overlay.top() > window.center().y();
  }
  bool WaitForOverlayInLowerPart(TXWindowProbe &probe, Window main, std::string &seen) {
    return WaitUntil([&] { return OverlayInLowerPart(probe, main, seen); }, 10s);
  }
  bool OverlayHidden(TXWindowProbe &probe) {
    return probe.Find([](const std::string &title) { return title == "fmFileList"; }).empty();
  }
  std::string FLastShown;
};

TEST_P(OverlayPlacement, OverTheLowerPartOfTheMainWindow) {
  const std::unique_ptr<TDesktop> desktop = GetParam().Make();
  if (const std::string missing = desktop->Missing(); !missing.empty())
    GTEST_SKIP() << missing;
  TProgramRun run;
  desktop->Enter(run.Environment());
  // A window tall enough for the overlay to lie below its middle.
  {
    TIniSet settings(run.SettingsPath().toStdString());
    settings.SetTop(40);
    settings.SetLeft(60);
    settings.SetWidth(640);
    settings.SetHeight(520);
    settings.Save();
  }
  const QString dir = PRAVON_TEST_MEDIA_DIR;
  QProcess &program = run.Start({dir + "/clip.mpg", dir + "/clip.wmv"});

  TXWindowProbe probe(desktop->DisplayName().c_str());
  const Window main = probe.WaitForTitled("(2/2)" + (dir + "/clip.wmv").toStdString(), 30s);
  ASSERT_NE(main, 0u) << "the last file was not opened";
  std::string seen;
  EXPECT_TRUE(WaitForOverlayInLowerPart(probe, main, seen)) << "after the start: " << seen;

  // Once hidden (five seconds after it first showed), F shows it anew.
  ASSERT_TRUE(WaitUntil([&] { return OverlayHidden(probe); }, 10s)) << "the overlay never hid";
  desktop->Type(probe, main, XK_f);
  ASSERT_NE(probe.WaitForTitled("(1/2)" + (dir + "/clip.mpg").toStdString(), 10s), 0u) << "F did not step";
  EXPECT_TRUE(WaitForOverlayInLowerPart(probe, main, seen)) << "after F: " << seen;

  // The main window moves while the overlay shows: the overlay goes along.
  if (desktop->MovesOnRequest()) {
    const QRect before = probe.Geometry(main);
    XMoveWindow(probe.display(), main, before.x() + 70, before.y() + 50);
    XSync(probe.display(), False);
    ASSERT_TRUE(WaitUntil([&] { return probe.Geometry(main).topLeft() != before.topLeft(); }, 5s))
        << "the window manager did not move the window";
    EXPECT_TRUE(WaitForOverlayInLowerPart(probe, main, seen)) << "after a move: " << seen;
  }

  probe.RequestClose(main);
  EXPECT_EQ(TProgramRun::WaitForExit(program), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, OverlayPlacement, ::testing::ValuesIn(DesktopCases),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
