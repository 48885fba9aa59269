#include "app/uWindowPlacement.h"

#include <algorithm>
#include <cstdint>

namespace {

// A rectangle in 64-bit numbers: stored values near the 32-bit limits would
// overflow QRect's right and bottom edges.
struct TArea {
  int64_t Left, Top, Width, Height;
  int64_t Right() const { return Left + Width; } // one past the last column
  int64_t Bottom() const { return Top + Height; }
};

TArea AreaOf(const QRect &rect) { return {rect.left(), rect.top(), rect.width(), rect.height()}; }

bool Overlaps(const TArea &a, const TArea &b) {
  return a.Left < b.Right() && b.Left < a.Right() && a.Top < b.Bottom() && b.Top < a.Bottom();
}

// The start of a span of `length` that lies inside [low, high) as far as it
// can, nearest to `start`; the low end when the span is longer.
int64_t NearestInside(int64_t start, int64_t length, int64_t low, int64_t high) {
  return std::max(low, std::min(start, high - length));
}

} // namespace

QRect StoredBoundsOnScreen(int left, int top, int width, int height, const QSize &designed,
                           const QList<QRect> &screens, const QRect &primary) {
  if (width <= 0)
    width = designed.width();
  if (height <= 0)
    height = designed.height();
  QRect desktop;
  for (const QRect &screen : screens)
    desktop = desktop.united(screen);
  if (desktop.isEmpty())
    return QRect(left, top, width, height); // nothing known to fit into
  TArea window{left, top, std::min<int64_t>(width, desktop.width()), std::min<int64_t>(height, desktop.height())};

  // An empty size still has a place: judge it as one pixel.
  const TArea seen{window.Left, window.Top, std::max<int64_t>(window.Width, 1), std::max<int64_t>(window.Height, 1)};
  const bool onSomeScreen =
      std::any_of(screens.begin(), screens.end(), [&](const QRect &screen) { return Overlaps(seen, AreaOf(screen)); });
  if (!onSomeScreen) {
    const TArea target = AreaOf(primary.isEmpty() ? desktop : primary);
    window.Left = NearestInside(window.Left, seen.Width, target.Left, target.Right());
    window.Top = NearestInside(window.Top, seen.Height, target.Top, target.Bottom());
  }
  return QRect(static_cast<int>(window.Left), static_cast<int>(window.Top), static_cast<int>(window.Width),
               static_cast<int>(window.Height));
}
