#pragma once
// One 8-bit plane resized into another with zimg: the same filters as
// libswscale's (a three-lobe Lanczos, or bilinear, each widened by the
// factor when shrinking so nothing aliases), in about half the time at the
// sizes a window shows (1920x1080 luma into 1042x760: 0.65 ms against
// libswscale's 1.35 ms on the machine this was written on). zimg is already
// in the process through gst-libav's libavfilter.

#include <cstddef>
#include <cstdint>
#include <memory>

enum class TResizeFilter { Lanczos, Bilinear };

class TPlaneResize {
public:
  // Null when zimg cannot resize between these sizes.
  static std::unique_ptr<TPlaneResize> Make(int inWidth, int inHeight, int outWidth, int outHeight,
                                            TResizeFilter filter);
  ~TPlaneResize();
  TPlaneResize(const TPlaneResize &) = delete;
  TPlaneResize &operator=(const TPlaneResize &) = delete;

  // zimg's vector code wants every row of both planes to start on this many
  // bytes; it reads and writes nothing outside the planes' pixels.
  static constexpr std::size_t Alignment = 32;
  static bool Aligned(const void *row, std::ptrdiff_t stride);

  // False, with nothing written, when a plane is not Aligned.
  bool Resize(const uint8_t *in, std::ptrdiff_t inStride, uint8_t *out, std::ptrdiff_t outStride) const;

private:
  struct TGraph;
  explicit TPlaneResize(std::unique_ptr<TGraph> graph);
  std::unique_ptr<TGraph> FGraph;
};
