/*
 * Converts a row of 8-bit YUV samples to four-byte RGB pixels in 16.16 fixed point, with YuvMatrix
 * deriving the integer factors that YuvRowToRgb applies.
 */
#include "media/uYuvToRgb.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double One = 1 << 16;
int32_t Fixed(double value) { return static_cast<int32_t>(std::lround(value * One)); }

inline uint8_t Clamp(int32_t value) { return static_cast<uint8_t>(std::clamp(value >> 16, 0, 255)); }

template <bool Half>
void Row(const TYuvMatrix &m, const TRgbLayout &at, const uint8_t *y, const uint8_t *u, const uint8_t *v, int width,
         uint8_t *out) {
  // Half a unit in 16.16, carried by luma into red, green and blue, so that the shift in Clamp
  // rounds to nearest.
  constexpr int32_t Round = 1 << 15;
  for (int x = 0; x < width; ++x) {
    // With halved chroma two neighbouring pixels share a sample, so a width of 5 reads three.
    const int c = Half ? x >> 1 : x;
    const int32_t luma = (y[x] - m.lumaOffset) * m.luma + Round;
    const int32_t cb = u[c] - 128, cr = v[c] - 128;
    uint8_t *pixel = out + 4 * x;
    pixel[at.red] = Clamp(luma + m.redFromV * cr);
    pixel[at.green] = Clamp(luma - m.greenFromU * cb - m.greenFromV * cr);
    pixel[at.blue] = Clamp(luma + m.blueFromU * cb);
    pixel[at.other] = 255;
  }
}
} // namespace

TYuvMatrix YuvMatrix(double kr, double kb, bool fullRange) {
  const double kg = 1 - kr - kb;
  // Limited-range luma 235 becomes 219 * 76309 + 32768, which shifts down to 255.
  const double luma = fullRange ? 1 : 255.0 / 219, chroma = fullRange ? 1 : 255.0 / 224;
  return {fullRange ? 0 : 16,
          Fixed(luma),
          Fixed(chroma * 2 * (1 - kr)),
          Fixed(chroma * 2 * (1 - kb) * kb / kg),
          Fixed(chroma * 2 * (1 - kr) * kr / kg),
          Fixed(chroma * 2 * (1 - kb))};
}

void YuvRowToRgb(const TYuvMatrix &matrix, const TRgbLayout &layout, const uint8_t *y, const uint8_t *u,
                 const uint8_t *v, bool halfChroma, int width, uint8_t *out) {
  // Choosing the template here keeps this test out of the pixel loop.
  if (halfChroma)
    Row<true>(matrix, layout, y, u, v, width, out);
  else
    Row<false>(matrix, layout, y, u, v, width, out);
}
