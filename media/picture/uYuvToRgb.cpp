#include "media/picture/uYuvToRgb.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double One = 1 << 16;
int32_t Fixed(double value) { return static_cast<int32_t>(std::lround(value * One)); }

inline uint32_t Channel(int32_t value, int shift) {
  return static_cast<uint32_t>(std::clamp(value >> 16, 0, 255)) << shift;
}

// Written for the compiler to vectorise: whole 32-bit pixels, shifts that
// stay the same across the row, and with half-width chroma one pair of
// pixels per chroma sample. Inlined into the two rows below, which are built
// for AVX2 as well and chosen at run time (clang clones no templates).
template <bool Half>
__attribute__((always_inline)) inline void
Row(const TYuvMatrix &m, const TRgbLayout &at, const uint8_t *__restrict y, const uint8_t *__restrict u,
    const uint8_t *__restrict v, int width, uint32_t *__restrict out) {
  constexpr int32_t Round = 1 << 15;
  const int red = 8 * at.red, green = 8 * at.green, blue = 8 * at.blue;
  const uint32_t other = 255u << (8 * at.other);
  constexpr int Step = Half ? 2 : 1;
  const int samples = width / Step;
  for (int c = 0; c < samples; ++c) {
    const int32_t cb = u[c] - 128, cr = v[c] - 128;
    const int32_t r = m.redFromV * cr, g = -m.greenFromU * cb - m.greenFromV * cr, b = m.blueFromU * cb;
    for (int k = 0; k < Step; ++k) {
      const int32_t luma = (y[Step * c + k] - m.lumaOffset) * m.luma + Round;
      out[Step * c + k] = Channel(luma + r, red) | Channel(luma + g, green) | Channel(luma + b, blue) | other;
    }
  }
  if (Half && width % 2) { // the last pixel of an odd width has its chroma sample alone
    const int32_t cb = u[samples] - 128, cr = v[samples] - 128;
    const int32_t luma = (y[width - 1] - m.lumaOffset) * m.luma + Round;
    out[width - 1] = Channel(luma + m.redFromV * cr, red) |
                     Channel(luma - m.greenFromU * cb - m.greenFromV * cr, green) |
                     Channel(luma + m.blueFromU * cb, blue) | other;
  }
}

__attribute__((target_clones("avx2", "default"))) void
RowHalfChroma(const TYuvMatrix &m, const TRgbLayout &at, const uint8_t *y, const uint8_t *u,
              const uint8_t *v, int width, uint32_t *out) {
  Row<true>(m, at, y, u, v, width, out);
}

__attribute__((target_clones("avx2", "default"))) void
RowFullChroma(const TYuvMatrix &m, const TRgbLayout &at, const uint8_t *y, const uint8_t *u,
              const uint8_t *v, int width, uint32_t *out) {
  Row<false>(m, at, y, u, v, width, out);
}
} // namespace

TYuvMatrix YuvMatrix(double kr, double kb, bool fullRange) {
  const double kg = 1 - kr - kb;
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
  // The screen's pixels are 32-bit aligned (X images and GStreamer buffers).
  auto *pixels = reinterpret_cast<uint32_t *>(out);
  if (halfChroma)
    RowHalfChroma(matrix, layout, y, u, v, width, pixels);
  else
    RowFullChroma(matrix, layout, y, u, v, width, pixels);
}
