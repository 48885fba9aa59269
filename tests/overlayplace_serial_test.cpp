// Where the overlay stands on a desktop whose window manager handles the
// main window: over the main window's lower part, whatever the manager does
// with windows it manages, after the start-up open, after F and after the
// main window moved. Under weston's X window manager (a Wayland session with
// XWayland) and under openbox.
#include "settings/IniSetting.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/ManagedDisplay.h"
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

struct TDesktopCase {
  const char *Name;
  std::unique_ptr<TManagedDisplay> (*Make)();
};

const TDesktopCase DesktopCases[] = {
    {"WestonWithXWayland", [] { return std::unique_ptr<TManagedDisplay>(new TWestonXWayland); }},
    {"Openbox", [] { return std::unique_ptr<TManagedDisplay>(new TOpenboxDisplay); }},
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
  const std::unique_ptr<TManagedDisplay> desktop = GetParam().Make();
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
