#pragma once
// YUV to 32-bit RGB for one row of planar 8-bit pictures, exact to a level:
// the fast converters of GStreamer (ORC) and libswscale (MMX) both keep too
// few bits of the matrix and show 75 % grey as 188 instead of 191.

#include <cstdint>

// The matrix and range of a stream, as integer factors with 16 fractional bits.
struct TYuvMatrix {
  int32_t lumaOffset; // 16, or 0 for full range
  int32_t luma;       // 255/219, or 1 for full range
  int32_t redFromV, greenFromU, greenFromV, blueFromU;
};

// kr and kb: the matrix's weights of red and blue in luma.
TYuvMatrix YuvMatrix(double kr, double kb, bool fullRange);

// Where each colour goes in a 32-bit pixel in memory (byte 0 first); the
// fourth byte is set to 255.
struct TRgbLayout {
  int red, green, blue, other;
};

// `width` pixels from the rows of Y, U and V (chroma at half width when
// `halfChroma`) into `out`.
void YuvRowToRgb(const TYuvMatrix &matrix, const TRgbLayout &layout, const uint8_t *y, const uint8_t *u,
                 const uint8_t *v, bool halfChroma, int width, uint8_t *out);
