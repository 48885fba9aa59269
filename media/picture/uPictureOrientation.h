#pragma once
// How a stream's pictures are turned to be shown upright: the
// image-orientation tag a demuxer posts for a track matrix that rotates (a
// phone held upright or upside down writes one), as GStreamer names it:
// "rotate-N" turns clockwise by N degrees, "flip-rotate-N" mirrors as well.

#include <cstdint>
#include <optional>
#include <string_view>

enum class TOrientation : uint8_t {
  Upright,
  Rotate90,
  Rotate180,
  Rotate270,
  Mirror,        // flip-rotate-0: left and right swapped
  Transpose,     // flip-rotate-90: across the diagonal from the top left
  MirrorRows,    // flip-rotate-180: top and bottom swapped
  AntiTranspose, // flip-rotate-270: across the diagonal from the top right
};

// The orientation a tag value names; none for a value it does not know.
std::optional<TOrientation> OrientationFromTag(std::string_view value);

// Whether the turned picture is as wide as the stored one is high.
bool SwapsAxes(TOrientation orientation);

// Writes the `width` x `height` samples of one plane at `source`, each
// `sampleBytes` bytes (1, 2 or 4), turned into `target`, which is
// `height` x `width` samples when the orientation swaps axes.
void OrientPlane(TOrientation orientation, const uint8_t *source, int sourceStride, int width, int height,
                 int sampleBytes, uint8_t *target, int targetStride);
