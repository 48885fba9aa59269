// Sizing of the video area by display mode.
#include "playback/uVTRDisplayReSize.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace {

struct TWorkedExample {
  int ClientWidth, ClientHeight;
  QSize Mode0, Mode1, Mode2; // video area: DisplayWidth x DisplayHeight - 22
};

// Client sizes of every shape: landscape wider and narrower than the ratio,
// square, portrait.
const TWorkedExample WorkedExamples[] = {
    {452, 309, {412, 287}, {549, 287}, {452, 287}},
    {400, 350, {466, 328}, {622, 328}, {400, 328}},
    {800, 600, {800, 578}, {1066, 578}, {800, 578}},
    {1024, 576, {768, 554}, {1024, 554}, {1024, 554}},
    {1280, 720, {960, 698}, {1280, 698}, {1280, 698}},
    {640, 640, {640, 458}, {640, 338}, {640, 618}},
    {300, 500, {300, 203}, {300, 146}, {300, 478}},
};

TEST(VTRDisplayReSize, StartsAllZero) {
  const TVTRDisplayReSize sizer;
  EXPECT_EQ(sizer.AreaWidth, 0);
  EXPECT_EQ(sizer.AreaHeight, 0);
  EXPECT_EQ(sizer.DisplayWidth, 0);
  EXPECT_EQ(sizer.DisplayHeight, 0);
  EXPECT_EQ(sizer.AspectMode, 0);
}

TEST(VTRDisplayReSize, WorkedExamplesInEveryMode) {
  TVTRDisplayReSize sizer;
  for (const TWorkedExample &example : WorkedExamples) {
    const QSize expected[] = {example.Mode0, example.Mode1, example.Mode2};
    for (uint8_t mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(testing::Message() << example.ClientWidth << "x" << example.ClientHeight
                                      << " mode " << int(mode));
      EXPECT_EQ(VideoAreaSize(sizer, mode, example.ClientWidth, example.ClientHeight), expected[mode]);
      // The sizer keeps the inputs and results of the last calculation.
      EXPECT_EQ(sizer.AspectMode, mode);
      EXPECT_EQ(sizer.AreaWidth, example.ClientWidth);
      EXPECT_EQ(sizer.AreaHeight, example.ClientHeight);
      EXPECT_EQ(sizer.DisplayWidth, expected[mode].width());
      EXPECT_EQ(sizer.DisplayHeight, expected[mode].height() + 22);
      EXPECT_EQ(VideoAreaSize(mode, example.ClientWidth, example.ClientHeight), expected[mode]);
    }
  }
}

TEST(VTRDisplayReSize, ModesAboveTwoFillTheClientArea) {
  for (const uint8_t mode : {3, 7, 255}) {
    SCOPED_TRACE(int(mode));
    EXPECT_EQ(VideoAreaSize(mode, 452, 309), QSize(452, 287));
    EXPECT_EQ(VideoAreaSize(mode, 300, 500), QSize(300, 478));
  }
}

TEST(VTRDisplayReSize, FitAspectFitsSquareByWidthAndLandscapeByHeight) {
  struct TCase {
    int32_t W, H, A, B, Width, Height;
  };
  const TCase cases[] = {
      {640, 640, 3, 4, 640, 480},  // square: by width
      {640, 640, 4, 3, 640, 853},  // square with a tall ratio: still by width, 853.3 truncated
      {641, 640, 3, 4, 853, 640},  // one pixel wider: by height
      {0, 0, 9, 16, 0, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " " << c.A << ":" << c.B);
    TVTRDisplayReSize sizer;
    sizer.AreaWidth = c.W;
    sizer.AreaHeight = c.H;
    sizer.FitAspect(c.A, c.B);
    EXPECT_EQ(sizer.DisplayWidth, c.Width);
    EXPECT_EQ(sizer.DisplayHeight, c.Height);
  }
}

TEST(VTRDisplayReSize, LowClientAreaGivesNegativeVideoHeight) {
  EXPECT_EQ(VideoAreaSize(0, 300, 10), QSize(13, -12));
  EXPECT_EQ(VideoAreaSize(1, 300, 10), QSize(17, -12));
  EXPECT_EQ(VideoAreaSize(2, 300, 10), QSize(300, -12));
  EXPECT_EQ(VideoAreaSize(0, 20, 500), QSize(20, -7)); // narrow portrait: 15 - 22
  EXPECT_EQ(VideoAreaSize(2, 300, 0), QSize(300, -22));
}

TEST(VTRDisplayReSize, HugeAreasWrapIn32Bits) {
  constexpr int32_t Min = std::numeric_limits<int32_t>::min();
  // 200000000 * 16 = 3200000000 wraps to -1094967296; / 9 truncates toward zero.
  EXPECT_EQ(VideoAreaSize(1, 300000000, 200000000), QSize(-121663032, 199999978));
  // Square, by width: 2000000000 * 3 = 6000000000 wraps to 1705032704; / 4 = 426258176.
  EXPECT_EQ(VideoAreaSize(0, 2000000000, 2000000000), QSize(2000000000, 426258154));
  // The status strip taken off the lowest height wraps too.
  EXPECT_EQ(VideoAreaSize(2, 5, Min), QSize(5, std::numeric_limits<int32_t>::max() - 21));
}

TEST(VTRDisplayReSize, ZeroRatioTermIsRefused) {
  TVTRDisplayReSize sizer;
  sizer.AreaWidth = 640;
  sizer.AreaHeight = 480;
  EXPECT_THROW(sizer.FitAspect(0, 4), std::invalid_argument);
  sizer.AreaHeight = 800;
  EXPECT_THROW(sizer.FitAspect(3, 0), std::invalid_argument);
}

} // namespace
