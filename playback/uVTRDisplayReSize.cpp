#include "playback/uVTRDisplayReSize.h"

#include <limits>
#include <stdexcept>

namespace {

constexpr int32_t StatusBarStrip = 22;

// 32-bit two's complement results, as the window system's integers wrap;
// computed unsigned so that no overflow is undefined.
int32_t WrappingMultiply(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int32_t WrappingSubtract(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t TruncatingDivide(int32_t a, int32_t b) {
  if (b == 0)
    throw std::invalid_argument("display ratio with a zero term");
  if (a == std::numeric_limits<int32_t>::min() && b == -1)
    return a; // the one quotient that does not fit wraps to itself
  return a / b;
}

} // namespace

void TVTRDisplayReSize::FitAspect(int32_t A, int32_t B) {
  // Compared with the width itself, not with a width scaled by the ratio.
  if (AreaHeight < AreaWidth) {
    DisplayHeight = AreaHeight;
    DisplayWidth = TruncatingDivide(WrappingMultiply(AreaHeight, B), A);
  } else {
    DisplayWidth = AreaWidth;
    DisplayHeight = TruncatingDivide(WrappingMultiply(AreaWidth, A), B);
  }
}

void TVTRDisplayReSize::Calculate() {
  switch (AspectMode) {
  case 0:
    FitAspect(3, 4);
    break;
  case 1:
    FitAspect(9, 16);
    break;
  default:
    DisplayWidth = AreaWidth;
    DisplayHeight = AreaHeight;
    break;
  }
}

QSize VideoAreaSize(TVTRDisplayReSize &sizer, uint8_t mode, int clientWidth, int clientHeight) {
  sizer.AspectMode = mode;
  sizer.AreaWidth = clientWidth;
  sizer.AreaHeight = clientHeight;
  sizer.Calculate();
  return QSize(sizer.DisplayWidth, WrappingSubtract(sizer.DisplayHeight, StatusBarStrip));
}

QSize VideoAreaSize(uint8_t mode, int clientWidth, int clientHeight) {
  TVTRDisplayReSize sizer;
  return VideoAreaSize(sizer, mode, clientWidth, clientHeight);
}
