#include "media/picture/uPictureOrientation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace {

// Where the turned picture's sample (x, y) comes from in the stored one:
// start at a corner of the stored plane, then step `x` times along one axis
// and `y` times along the other. The corner and the axes are given in
// stored samples: +1/-1 along a row (x), or +1/-1 row (y).
struct TWalk {
  TOrientation orientation;
  std::string_view tag;
  bool swaps;
  bool lastColumn, lastRow; // the corner the turned picture's first sample is taken from
  int xColumns, xRows;      // one step right in the turned picture
  int yColumns, yRows;      // one step down in the turned picture
};

// The same mapping GStreamer's own videoflip makes of these tags.
constexpr std::array Walks{
    TWalk{TOrientation::Upright, "rotate-0", false, false, false, 1, 0, 0, 1},
    TWalk{TOrientation::Rotate90, "rotate-90", true, false, true, 0, -1, 1, 0},
    TWalk{TOrientation::Rotate180, "rotate-180", false, true, true, -1, 0, 0, -1},
    TWalk{TOrientation::Rotate270, "rotate-270", true, true, false, 0, 1, -1, 0},
    TWalk{TOrientation::Mirror, "flip-rotate-0", false, true, false, -1, 0, 0, 1},
    TWalk{TOrientation::Transpose, "flip-rotate-90", true, false, false, 0, 1, 1, 0},
    TWalk{TOrientation::MirrorRows, "flip-rotate-180", false, false, true, 1, 0, 0, -1},
    TWalk{TOrientation::AntiTranspose, "flip-rotate-270", true, true, true, 0, -1, -1, 0},
};

const TWalk &WalkOf(TOrientation orientation) {
  return Walks[static_cast<size_t>(orientation)];
}

// Square tiles, so that both the rows read and the rows written stay in the
// cache while a rotation walks one of them across.
constexpr int Tile = 32;

template <typename TSample>
void Walk(const TWalk &walk, const uint8_t *source, int sourceStride, int width, int height, uint8_t *target,
          int targetStride) {
  const int targetWidth = walk.swaps ? height : width, targetHeight = walk.swaps ? width : height;
  const ptrdiff_t stepX = static_cast<ptrdiff_t>(walk.xColumns) * static_cast<ptrdiff_t>(sizeof(TSample)) +
                          static_cast<ptrdiff_t>(walk.xRows) * sourceStride;
  const ptrdiff_t stepY = static_cast<ptrdiff_t>(walk.yColumns) * static_cast<ptrdiff_t>(sizeof(TSample)) +
                          static_cast<ptrdiff_t>(walk.yRows) * sourceStride;
  const uint8_t *corner = source + (walk.lastColumn ? static_cast<ptrdiff_t>(width - 1) * sizeof(TSample) : 0) +
                          (walk.lastRow ? static_cast<ptrdiff_t>(height - 1) * sourceStride : 0);
  for (int top = 0; top < targetHeight; top += Tile)
    for (int left = 0; left < targetWidth; left += Tile)
      for (int y = top; y < std::min(top + Tile, targetHeight); ++y) {
        auto *row = reinterpret_cast<TSample *>(target + static_cast<ptrdiff_t>(y) * targetStride);
        const uint8_t *from = corner + y * stepY + left * stepX;
        for (int x = left; x < std::min(left + Tile, targetWidth); ++x, from += stepX) {
          TSample sample;
          std::memcpy(&sample, from, sizeof sample);
          row[x] = sample;
        }
      }
}

} // namespace

std::optional<TOrientation> OrientationFromTag(std::string_view value) {
  for (const TWalk &walk : Walks)
    if (walk.tag == value)
      return walk.orientation;
  return std::nullopt;
}

bool SwapsAxes(TOrientation orientation) { return WalkOf(orientation).swaps; }

void OrientPlane(TOrientation orientation, const uint8_t *source, int sourceStride, int width, int height,
                 int sampleBytes, uint8_t *target, int targetStride) {
  if (width <= 0 || height <= 0)
    return;
  const TWalk &walk = WalkOf(orientation);
  if (sampleBytes == 4)
    Walk<uint32_t>(walk, source, sourceStride, width, height, target, targetStride);
  else if (sampleBytes == 2)
    Walk<uint16_t>(walk, source, sourceStride, width, height, target, targetStride);
  else
    Walk<uint8_t>(walk, source, sourceStride, width, height, target, targetStride);
}
