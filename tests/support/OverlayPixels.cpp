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

TOverlayPixels WaitForOverlayPixels(TXWindowProbe &probe, Window main, Window overlay,
                                    const std::function<bool(const TOverlayPixels &)> &accept,
                                    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  const QRect bounds = probe.Geometry(main);
  bool lower = false;
  TOverlayPixels pixels;
  while (left().count() > 0) {
    if (!probe.IsMapped(overlay)) {
      // Six device pixels are a whole number of the program's own pixels at
      // every scale the tests use (1, 1.5, 2): a step of one device pixel at
      // scale 2 leaves its size as it was, and no resize reaches it.
      constexpr int Step = 6;
      lower = !lower;
      const int height = bounds.height() - (lower ? Step : 0);
      XResizeWindow(probe.display(), main, static_cast<unsigned>(bounds.width()), static_cast<unsigned>(height));
      XSync(probe.display(), False);
      WaitUntil([&] { return probe.Geometry(main).height() == height || probe.IsMapped(overlay); }, left());
      WaitUntil([&] { return probe.IsMapped(overlay); }, left());
      continue;
    }
    pixels = ClassifyOverlayPixels(probe.GrabRoot(probe.Geometry(overlay)));
    if (accept(pixels))
      break;
  }
  return pixels;
}
