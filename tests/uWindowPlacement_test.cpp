// The stored bounds fitted to the screens: sane bounds kept exactly, sizes of
// 0 or below replaced by the designed ones, sizes limited to the desktop,
// windows on no screen brought onto the primary one.
#include "app/uWindowPlacement.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

struct PlacementCase {
  const char *what;
  int left, top, width, height;
  QRect expected;
};

// The main window's designed outer size.
const QSize Designed(460, 363);

void ExpectPlacements(const QList<QRect> &screens, const QRect &primary, const std::vector<PlacementCase> &cases) {
  for (const PlacementCase &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StoredBoundsOnScreen(c.left, c.top, c.width, c.height, Designed, screens, primary), c.expected);
  }
}

TEST(StoredBounds, OneScreen) {
  const QRect screen(0, 0, 1920, 1200);
  ExpectPlacements({screen}, screen,
                   {
                       {"sane", 80, 120, 640, 520, QRect(80, 120, 640, 520)},
                       {"partly off to the left and top", -300, -100, 640, 520, QRect(-300, -100, 640, 520)},
                       {"one pixel still on the screen", 1919, 1199, 640, 520, QRect(1919, 1199, 640, 520)},
                       {"the whole desktop", 0, 0, 1920, 1200, QRect(0, 0, 1920, 1200)},
                       {"huge size", 0, 0, INT_MAX, INT_MAX, QRect(0, 0, 1920, 1200)},
                       {"just above the X limit", 10, 10, 32768, 32768, QRect(10, 10, 1920, 1200)},
                       {"wholly left and above", -5000, -5000, 640, 520, QRect(0, 0, 640, 520)},
                       {"wholly right and below", 5000, 5000, 640, 520, QRect(1280, 680, 640, 520)},
                       {"off by its own width only", -640, 100, 640, 520, QRect(0, 100, 640, 520)},
                       {"near the 32-bit limits", INT_MAX - 10, INT_MIN, 640, 520, QRect(1280, 0, 640, 520)},
                       {"huge and far away", INT_MAX, INT_MAX, INT_MAX, INT_MAX, QRect(0, 0, 1920, 1200)},
                   });
}

TEST(StoredBounds, SizesOfNothingOrLessTakeTheDesignedOnes) {
  const QRect screen(0, 0, 1920, 1200);
  ExpectPlacements({screen}, screen,
                   {
                       {"no width", 100, 100, 0, 520, QRect(100, 100, 460, 520)},
                       {"no height", 100, 100, 640, 0, QRect(100, 100, 640, 363)},
                       {"neither", 100, 100, 0, 0, QRect(100, 100, 460, 363)},
                       {"negative", 100, 100, -1, -640, QRect(100, 100, 460, 363)},
                       {"the most negative", 100, 100, INT_MIN, INT_MIN, QRect(100, 100, 460, 363)},
                       // Brought on by its designed size, so that it is wholly seen.
                       {"no size, wholly right and below", 5000, 5000, 0, 0, QRect(1460, 837, 460, 363)},
                       {"no size, wholly left and above", -5000, -5000, 0, -3, QRect(0, 0, 460, 363)},
                   });
  // With no screen known the size is still made whole.
  EXPECT_EQ(StoredBoundsOnScreen(100, 100, 0, -5, Designed, {}, QRect()), QRect(100, 100, 460, 363));
}

TEST(StoredBounds, TwoScreens) {
  // A smaller primary screen on the right of a larger one.
  const QRect left(0, 0, 2560, 1440);
  const QRect primary(2560, 0, 1280, 1024);
  ExpectPlacements({primary, left}, primary,
                   {
                       {"on the second screen", 100, 100, 2000, 1300, QRect(100, 100, 2000, 1300)},
                       {"across both", 2000, 500, 1000, 400, QRect(2000, 500, 1000, 400)},
                       {"desktop-sized", 0, 0, 3840, 1440, QRect(0, 0, 3840, 1440)},
                       {"in the gap below the primary screen", 3000, 1100, 200, 200, QRect(3000, 824, 200, 200)},
                       {"beyond both, larger than the primary", 9000, 9000, 2000, 1300, QRect(2560, 0, 2000, 1300)},
                   });
}

} // namespace
