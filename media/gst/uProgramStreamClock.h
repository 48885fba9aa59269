#pragma once
// The 33-bit clock of an MPEG program stream as its bytes carry it: the system
// clock reference of each pack header and the presentation and decoding time
// stamps of each packet header, in ticks of 90 kHz. MPEG-1 and MPEG-2 layouts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ps_clock {

// The clock counts to 2^33 and starts again at 0 (every 26.5 hours).
constexpr uint64_t Wrap = uint64_t{1} << 33;
constexpr uint64_t TicksPerSecond = 90000;
// The longest header with clock fields: an MPEG-1 packet header with all 16
// stuffing bytes, its buffer size and both time stamps.
constexpr size_t LongestHeader = 34;

// The clock reference of the first and of the last pack header in `bytes`.
std::optional<uint64_t> FirstPackClock(std::span<const uint8_t> bytes);
std::optional<uint64_t> LastPackClock(std::span<const uint8_t> bytes);

// How far back the clock of a file must be moved so that it does not wrap
// inside the file, from the first and the last pack's clock (0: it does not
// come near the wrap, nothing is moved). The moved clock starts ten seconds
// in, so that stamps a little before the first pack's stay positive.
uint64_t ShiftAgainstWrap(uint64_t firstPack, uint64_t lastPack);

// Moves every clock field of the headers that lie whole in `bytes` back by
// `shift` ticks (modulo the wrap). Headers are recognised by their start codes
// and marker bits, as a demuxer finds them.
void ShiftClocks(std::span<uint8_t> bytes, uint64_t shift);

} // namespace ps_clock
