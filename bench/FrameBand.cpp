#include "bench/FrameBand.h"

#include <algorithm>

namespace {

constexpr int Blocks = 16;
constexpr int FrameBits = 12;
constexpr int FileBits = 2;

// Light or dark by the mean luma of a few pixels about the block's middle,
// away from the blurred edges the scaler and the encoder leave.
std::optional<bool> BlockIsWhite(const std::vector<unsigned> &row, int block) {
  const int width = static_cast<int>(row.size());
  const int middle = (2 * block + 1) * width / (2 * Blocks);
  const int reach = std::max(1, width / (Blocks * 8));
  long sum = 0, count = 0;
  for (int x = middle - reach; x <= middle + reach; ++x) {
    const unsigned p = row[static_cast<std::size_t>(x)];
    sum += (299 * ((p >> 16) & 0xFF) + 587 * ((p >> 8) & 0xFF) + 114 * (p & 0xFF)) / 1000;
    ++count;
  }
  const long luma = sum / count;
  if (luma > 170)
    return true;
  if (luma < 85)
    return false;
  return std::nullopt; // neither: not a band
}

} // namespace

std::optional<TShownFrame> DecodeBand(const std::vector<unsigned> &row) {
  if (row.size() < Blocks * 4)
    return std::nullopt;
  int bits[Blocks] = {};
  for (int block = 0; block < Blocks; ++block) {
    const auto white = BlockIsWhite(row, block);
    if (!white)
      return std::nullopt;
    bits[block] = *white ? 1 : 0;
  }
  if (bits[0] != 1 || bits[Blocks - 1] != 0)
    return std::nullopt;
  TShownFrame shown;
  for (int i = 0; i < FrameBits; ++i)
    shown.Frame = shown.Frame * 2 + bits[1 + i];
  for (int i = 0; i < FileBits; ++i)
    shown.File = shown.File * 2 + bits[1 + FrameBits + i];
  return shown;
}

std::optional<TShownFrame> TBandReader::Read() {
  // The middle of the band: it covers the top sixteenth of the picture.
  if (!FX.ReadRow(FArea.X, FArea.Y + FArea.Height / 32, FArea.Width, FRow))
    return std::nullopt;
  return DecodeBand(FRow);
}
