#pragma once
// Reads the band that bench/make_media.sh burns into the top of every
// picture: sixteen blocks, block 0 white, blocks 1..12 the frame number
// (most significant bit first), blocks 13..14 the file number, block 15
// black. A player that stretches the picture over its video area keeps the
// blocks in place, so one row of the area across the band tells which frame
// of which file is on the screen.

#include "bench/BenchX.h"

#include <optional>
#include <vector>

struct TShownFrame {
  int File = 0;
  int Frame = 0;
  bool operator==(const TShownFrame &) const = default;
};

// Decodes a row of pixels (0xRRGGBB) taken across the band; nothing when the
// row does not hold a band (no picture yet, or something else drawn there).
std::optional<TShownFrame> DecodeBand(const std::vector<unsigned> &row);

// Reads the band of one video area from the screen.
class TBandReader {
public:
  TBandReader(TBenchX &x, const TArea &area) : FX(x), FArea(area) {}
  std::optional<TShownFrame> Read();

private:
  TBenchX &FX;
  TArea FArea;
  std::vector<unsigned> FRow;
};
