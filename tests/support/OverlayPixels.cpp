#include "support/OverlayPixels.h"

TOverlayPixels ClassifyOverlayPixels(const QImage &image) {
  const QRgb lime = qRgb(0, 255, 0);
  TOverlayPixels pixels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y) | 0xFF000000u;
      if (pixel == lime)
        ++pixels.lime;
      else if (qRed(pixel) < 128 && qBlue(pixel) < 128) {
        ++pixels.dark;
        pixels.black += qRed(pixel) == 0 && qBlue(pixel) == 0;
      }
    }
  return pixels;
}
