// A picture put into a window straight from memory (the prepared next
// picture) reaches the screen whole: while its bands are being made, the
// window still shows what it showed before, never half of each.

#include "platform/uXImagePut.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/Wait.h"

#include <cstring>

namespace {

constexpr int Width = 120, Height = 100, BandRows = 10;

bool IsRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 50 && qBlue(pixel) < 50; }

int RedPixels(const QImage &image) {
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      red += IsRed(image.pixel(x, y));
  return red;
}

} // namespace

TEST(XImagePut, APictureMadeInBandsReachesTheWindowWhole) {
  // Where no other test program running at the same time puts a window.
  QWidget window;
  window.setWindowFlags(Qt::FramelessWindowHint);
  window.setGeometry(1730, 1060, Width, Height);
  window.setStyleSheet("background: black");
  window.show();
  auto grab = [&] { return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage(); };
  ASSERT_TRUE(WaitUntil(
      [&] {
        const QImage shown = grab();
        return shown.size() == QSize(Width, Height) && qGray(shown.pixel(Width / 2, Height / 2)) < 16;
      },
      std::chrono::seconds(8), true));

  int bandsMade = 0, seenEarly = 0;
  const bool drawn = PutBgrxPicture(window.winId(), Width, Height, BandRows,
                                    [&](int top, int rows, uint8_t *pixels, int stride) {
                                      ++bandsMade;
                                      if (top > 0)
                                        seenEarly += RedPixels(grab()); // bands made so far
                                      for (int row = 0; row < rows; ++row)
                                        for (int x = 0; x < Width; ++x) {
                                          const uint8_t red[] = {0, 0, 255, 0}; // BGRx
                                          std::memcpy(pixels + row * stride + 4 * x, red, 4);
                                        }
                                      return true;
                                    });
  ASSERT_TRUE(drawn);
  EXPECT_EQ(bandsMade, Height / BandRows);
  EXPECT_EQ(seenEarly, 0) << "the window showed bands of the picture before it was whole";
  EXPECT_TRUE(WaitUntil([&] { return RedPixels(grab()) == Width * Height; }, std::chrono::seconds(8), true))
      << "the whole picture never reached the window";
}

TEST(XImagePut, APictureThatCannotBeMadeStopsAtTheFirstBand) {
  QWidget window; // never shown: nothing of it on the screen
  window.resize(Width, Height);
  int bandsMade = 0;
  EXPECT_FALSE(PutBgrxPicture(window.winId(), Width, Height, BandRows, [&](int, int, uint8_t *, int) {
    ++bandsMade;
    return false;
  }));
  EXPECT_EQ(bandsMade, 1) << "the first band that fails ends it";
}
