#include "media/gst/uProgramStreamClock.h"

#include <cstring>

namespace ps_clock {

namespace {

constexpr uint64_t Mask = Wrap - 1;
// Where the moved clock of a file starts.
constexpr uint64_t MovedStart = 10 * TicksPerSecond;

constexpr uint8_t PackStart = 0xBA;
// Packets whose header may carry time stamps: private stream 1 (AC-3, LPCM,
// subpictures), MPEG audio and MPEG video.
bool CarriesStamps(uint8_t streamId) { return streamId == 0xBD || (streamId >= 0xC0 && streamId <= 0xEF); }

uint32_t ReadBe32(const uint8_t *at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}
void WriteBe32(uint8_t *at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

// A time stamp of five bytes: a four-bit prefix, then bits 32-30, 29-15 and
// 14-0 of the value, each followed by a marker bit of 1. (MPEG-1 pack headers
// write their clock reference the same way, with the prefix 0010.)
constexpr size_t StampSize = 5;

bool IsStamp(const uint8_t *at, uint8_t prefix) {
  return (at[0] >> 4) == prefix && (at[0] & 1) && (at[2] & 1) && (at[4] & 1);
}
uint64_t ReadStamp(const uint8_t *at) {
  return uint64_t{(at[0] >> 1) & 7u} << 30 | uint64_t{at[1]} << 22 | (uint64_t{at[2]} >> 1) << 15 |
         uint64_t{at[3]} << 7 | uint64_t{at[4]} >> 1;
}
void WriteStamp(uint8_t *at, uint64_t value) {
  at[0] = static_cast<uint8_t>((at[0] & 0xF1) | ((value >> 29) & 0x0E));
  at[1] = static_cast<uint8_t>(value >> 22);
  at[2] = static_cast<uint8_t>(((value >> 14) & 0xFE) | 1);
  at[3] = static_cast<uint8_t>(value >> 7);
  at[4] = static_cast<uint8_t>(((value << 1) & 0xFE) | 1);
}
void ShiftStamp(uint8_t *at, uint64_t shift) { WriteStamp(at, (ReadStamp(at) - shift) & Mask); }

// An MPEG-2 pack header's clock reference: 01, bits 32-30, a marker, bits
// 29-15, a marker, bits 14-0, a marker, then the extension (kept), in two
// 32-bit words; the words after it carry more markers.
constexpr uint32_t Mpeg2Scr1Fields = 0x38000000 | 0x03fff800 | 0x000003ff;
constexpr uint32_t Mpeg2Scr2Fields = 0xf8000000;

bool IsMpeg2Scr(const uint8_t *at) {
  return (ReadBe32(at) & 0xc4000400) == 0x44000400 && (ReadBe32(at + 4) & 0x04010000) == 0x04010000 &&
         (ReadBe32(at + 6) & 0x00000300) == 0x00000300;
}
uint64_t ReadMpeg2Scr(const uint8_t *at) {
  const uint64_t scr1 = ReadBe32(at), scr2 = ReadBe32(at + 4);
  return (scr1 & 0x38000000) << 3 | (scr1 & 0x03fff800) << 4 | (scr1 & 0x000003ff) << 5 | (scr2 & 0xf8000000) >> 27;
}
void WriteMpeg2Scr(uint8_t *at, uint64_t value) {
  const uint32_t scr1 = ReadBe32(at), scr2 = ReadBe32(at + 4);
  WriteBe32(at, (scr1 & ~Mpeg2Scr1Fields) | static_cast<uint32_t>((value >> 3) & 0x38000000) |
                    static_cast<uint32_t>((value >> 4) & 0x03fff800) | static_cast<uint32_t>((value >> 5) & 0x3ff));
  WriteBe32(at + 4, (scr2 & ~Mpeg2Scr2Fields) | static_cast<uint32_t>((value & 0x1f) << 27));
}

// The clock field of a pack header starting at `pack` (its start code), when
// it lies whole in the bytes up to `end`.
struct TPackClock {
  uint8_t *Field = nullptr;
  bool Mpeg2 = false;
};

std::optional<TPackClock> PackClockAt(uint8_t *pack, const uint8_t *end) {
  uint8_t *field = pack + 4;
  if (end - pack < 14)
    return std::nullopt;
  if ((field[0] & 0xc0) == 0x40)
    return IsMpeg2Scr(field) ? std::optional(TPackClock{field, true}) : std::nullopt;
  // MPEG-1: the clock, then the mux rate between two markers.
  if (IsStamp(field, 0x2) && (field[5] & 0x80) && (field[7] & 0x01))
    return TPackClock{field, false};
  return std::nullopt;
}

uint64_t ReadPackClock(const TPackClock &clock) {
  return clock.Mpeg2 ? ReadMpeg2Scr(clock.Field) : ReadStamp(clock.Field);
}

// The time stamps of a packet header starting at `packet` (its start code),
// when the header lies whole in the bytes up to `end`: none, one (presentation)
// or two (presentation, decoding).
struct TPacketStamps {
  uint8_t *Stamp[2] = {nullptr, nullptr};
  uint8_t Prefix[2] = {0, 0};
};

TPacketStamps PacketStampsAt(uint8_t *packet, const uint8_t *end) {
  TPacketStamps found;
  uint8_t *at = packet + 6; // after the start code and the length
  if (end - at < 3)
    return found;
  if ((at[0] & 0xc0) == 0x80) {
    // MPEG-2: two flag bytes and the header's length, then the stamps.
    const unsigned flags = at[1] >> 6, length = at[2];
    uint8_t *stamps = at + 3;
    if (flags == 2 && length >= StampSize && end - stamps >= static_cast<ptrdiff_t>(StampSize))
      found = {{stamps, nullptr}, {0x2, 0}};
    else if (flags == 3 && length >= 2 * StampSize && end - stamps >= static_cast<ptrdiff_t>(2 * StampSize))
      found = {{stamps, stamps + StampSize}, {0x3, 0x1}};
  } else {
    // MPEG-1: up to 16 stuffing bytes, the buffer size, then the stamps.
    for (int stuffing = 0; stuffing < 16 && at < end && *at == 0xff; ++stuffing)
      ++at;
    if (end - at >= 2 && (at[0] & 0xc0) == 0x40)
      at += 2;
    if (end - at >= static_cast<ptrdiff_t>(StampSize) && (at[0] >> 4) == 0x2)
      found = {{at, nullptr}, {0x2, 0}};
    else if (end - at >= static_cast<ptrdiff_t>(2 * StampSize) && (at[0] >> 4) == 0x3)
      found = {{at, at + StampSize}, {0x3, 0x1}};
  }
  for (int i = 0; i < 2; ++i)
    if (found.Stamp[i] && !IsStamp(found.Stamp[i], found.Prefix[i]))
      return {};
  return found;
}

// The next start code prefix (00 00 01) at or after `from`; `end` if none.
uint8_t *NextStartCode(uint8_t *from, uint8_t *end) {
  for (uint8_t *at = from; end - at >= 4;) {
    auto *one = static_cast<uint8_t *>(std::memchr(at + 2, 0x01, static_cast<size_t>(end - (at + 2))));
    if (!one || end - one < 2)
      return end;
    if (one[-1] == 0 && one[-2] == 0)
      return one - 2;
    at = one - 1;
  }
  return end;
}

} // namespace

namespace {
// The clock of the first pack header in `bytes`, or of the last.
std::optional<uint64_t> PackClock(std::span<const uint8_t> bytes, bool last) {
  auto *begin = const_cast<uint8_t *>(bytes.data()); // only read
  uint8_t *end = begin + bytes.size();
  std::optional<uint64_t> found;
  for (uint8_t *at = NextStartCode(begin, end); at != end && (last || !found); at = NextStartCode(at + 1, end))
    if (at[3] == PackStart)
      if (const auto clock = PackClockAt(at, end))
        found = ReadPackClock(*clock);
  return found;
}
} // namespace

std::optional<uint64_t> FirstPackClock(std::span<const uint8_t> bytes) { return PackClock(bytes, false); }
std::optional<uint64_t> LastPackClock(std::span<const uint8_t> bytes) { return PackClock(bytes, true); }

uint64_t ShiftAgainstWrap(uint64_t firstPack, uint64_t lastPack) {
  // Within half a wrap the last pack is the first's successor; farther it is
  // a clock started again, not one that ran over.
  const uint64_t span = (lastPack - firstPack) & Mask;
  if (span >= Wrap / 2 || firstPack + span + MovedStart < Wrap)
    return 0;
  return (firstPack - MovedStart) & Mask;
}

void ShiftClocks(std::span<uint8_t> bytes, uint64_t shift) {
  uint8_t *const end = bytes.data() + bytes.size();
  for (uint8_t *at = NextStartCode(bytes.data(), end); at != end; at = NextStartCode(at + 1, end)) {
    if (at[3] == PackStart) {
      if (const auto clock = PackClockAt(at, end)) {
        const uint64_t moved = (ReadPackClock(*clock) - shift) & Mask;
        clock->Mpeg2 ? WriteMpeg2Scr(clock->Field, moved) : WriteStamp(clock->Field, moved);
      }
    } else if (CarriesStamps(at[3])) {
      const TPacketStamps stamps = PacketStampsAt(at, end);
      for (uint8_t *stamp : stamps.Stamp)
        if (stamp)
          ShiftStamp(stamp, shift);
    }
  }
}

} // namespace ps_clock
