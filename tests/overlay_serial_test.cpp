// The overlay of the real program over a bright picture, at the screen scales
// Qt can be told to use (QT_SCALE_FACTOR, as on a high-density screen): its
// letters lime, its black ground cut out to the last pixel, no dark fringe.
#include "support/ProgramRun.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/OverlayPixels.h"
#include "support/XWindowProbe.h"

using namespace std::chrono_literals;

namespace {

class ScaledOverlay : public ::testing::TestWithParam<const char *> {};

TEST_P(ScaledOverlay, LimeLettersOverTheBrightPictureAndNothingDark) {
  const double scale = std::stod(GetParam());
  TProgramRun run;
  const std::string clip = run.FolderPath().toStdString() + "/bright.mpg";
  std::filesystem::copy_file(std::string(PRAVON_TEST_MEDIA_DIR) + "/white.mpg", clip);
  run.Environment().insert("QT_SCALE_FACTOR", GetParam());
  QProcess &program = run.Start({QString::fromStdString(clip)});

  TXWindowProbe probe;
  // The start-up open has shown the file's name (the overlay also shows,
  // empty, when the window first gets its size).
  Window main = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto found = probe.FindTitled("(1/1)" + clip);
        main = found.empty() ? 0 : found.front();
        return main != 0;
      },
      30s))
      << "the file was not opened";
  const auto overlays = probe.Find([](const std::string &title) { return title == "fmFileList"; }, false);
  ASSERT_EQ(overlays.size(), 1u);
  const Window overlay = overlays.front();
  // The name "bright.mpg" in 12-pixel bold has well over 100 lime pixels at
  // a scale of 1, and the square of the scale times that when scaled.
  const int enoughLime = static_cast<int>(100 * scale * scale);
  // The picture and the cut settle within a few turns.
  const TOverlayPixels pixels = WaitForOverlayPixels(
      probe, main, overlay, [&](const TOverlayPixels &seen) { return seen.dark == 0 && seen.lime >= enoughLime; },
      120s);
  EXPECT_EQ(pixels.dark, 0) << "black or dark green pixels left in the cut-out at scale " << scale;
  EXPECT_GE(pixels.lime, enoughLime) << "too few lime letter pixels at scale " << scale;

  probe.RequestClose(main);
  EXPECT_EQ(TProgramRun::WaitForExit(program), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledOverlay, ::testing::Values("1", "1.5", "2"),
                         [](const auto &info) {
                           std::string name = std::string("Scale") + info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

} // namespace
