#pragma once
// Sizes the video area by display mode: 0 shapes it 4:3, 1 16:9, any other
// value gives it the whole client area. The picture is scaled to fill the
// video area, so the area's shape is the picture's shape.

#include <QSize>
#include <cstdint>

class TVTRDisplayReSize {
public:
  // Inputs: the main window's client size and the display mode.
  int32_t AreaWidth = 0;
  int32_t AreaHeight = 0;
  // Results of the last FitAspect or Calculate.
  int32_t DisplayWidth = 0;
  int32_t DisplayHeight = 0;
  uint8_t AspectMode = 0;

  // Fits the ratio A (height term) : B (width term) to the area. A landscape
  // area (height below width) is fitted by its height, any other by its
  // width, so in a landscape area narrower than the ratio the result is wider
  // than the area. Arithmetic is 32-bit, wrapping on overflow, and the
  // division truncates toward zero. Throws std::invalid_argument for a zero
  // term, which would divide by zero.
  void FitAspect(int32_t A, int32_t B);
  // Sets DisplayWidth and DisplayHeight from the inputs.
  void Calculate();
};

// Runs `sizer` for the mode and client size and returns the video area's
// size: DisplayWidth by DisplayHeight less the 22-pixel status bar strip.
// The height is negative for very low client areas; showing no area is the
// caller's business.
QSize VideoAreaSize(TVTRDisplayReSize &sizer, uint8_t mode, int clientWidth, int clientHeight);
// The same with a sizer of its own.
QSize VideoAreaSize(uint8_t mode, int clientWidth, int clientHeight);
