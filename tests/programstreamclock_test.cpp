// The clock fields of MPEG program stream headers (media/gst/uProgramStreamClock.h):
// each kind of header's fields moved, nothing else touched; when a file's clock
// is moved; and whole generated files whose clock wraps, moved so that it no
// longer does.

#include "media/gst/uProgramStreamClock.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;
constexpr uint64_t Second = ps_clock::TicksPerSecond;
constexpr uint64_t Wrap = ps_clock::Wrap;

std::string Media(const std::string &name) { return std::string(PRAVON_TEST_MEDIA_DIR) + "/" + name; }

// A time stamp's five bytes as the standard writes them: the prefix, then
// bits 32-30, 29-15 and 14-0 of the value, each followed by a marker bit.
TBytes Stamp(uint8_t prefix, uint64_t value) {
  return {static_cast<uint8_t>(prefix << 4 | ((value >> 30) & 7) << 1 | 1), static_cast<uint8_t>(value >> 22),
          static_cast<uint8_t>(((value >> 15) & 0x7f) << 1 | 1), static_cast<uint8_t>(value >> 7),
          static_cast<uint8_t>((value & 0x7f) << 1 | 1)};
}
uint64_t StampValue(const uint8_t *at) {
  return (uint64_t{at[0]} >> 1 & 7) << 30 | uint64_t{at[1]} << 22 | (uint64_t{at[2]} >> 1) << 15 |
         uint64_t{at[3]} << 7 | uint64_t{at[4]} >> 1;
}

TBytes Join(std::initializer_list<TBytes> parts) {
  TBytes joined;
  for (const TBytes &part : parts)
    joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// Pack headers: MPEG-1 (its clock written as a stamp) and MPEG-2 (the clock's
// bits around markers, an extension, the mux rate).
TBytes Mpeg1Pack(uint64_t clock) { return Join({{0, 0, 1, 0xBA}, Stamp(0x2, clock), {0x80, 0x1B, 0x83}}); }
TBytes Mpeg2Pack(uint64_t clock) {
  const uint64_t bits = uint64_t{1} << 46 | (clock >> 30 & 7) << 43 | uint64_t{1} << 42 | (clock >> 15 & 0x7fff) << 27 |
                        uint64_t{1} << 26 | (clock & 0x7fff) << 11 | uint64_t{1} << 10 | 0x55 << 1 | 1;
  TBytes pack = {0, 0, 1, 0xBA};
  for (int shift = 40; shift >= 0; shift -= 8)
    pack.push_back(static_cast<uint8_t>(bits >> shift));
  return Join({pack, {0x01, 0x89, 0xC3, 0xF8}}); // mux rate, markers, no stuffing
}

// Packet headers with their stamps.
TBytes Mpeg2Packet(uint8_t stream, uint64_t pts, std::optional<uint64_t> dts) {
  if (!dts)
    return Join({{0, 0, 1, stream, 0x07, 0xEC, 0x81, 0x80, 0x05}, Stamp(0x2, pts)});
  return Join({{0, 0, 1, stream, 0x07, 0xEC, 0x81, 0xC0, 0x0A}, Stamp(0x3, pts), Stamp(0x1, *dts)});
}
TBytes Mpeg1Packet(uint8_t stream, uint64_t pts, uint64_t dts) {
  return Join({{0, 0, 1, stream, 0x07, 0xEC, 0xFF, 0xFF, 0xFF, 0x60, 0x2E}, Stamp(0x3, pts), Stamp(0x1, dts)});
}

// Each kind of header, with the positions of its clock fields (pack clocks
// read back through FirstPackClock), between payload bytes that look nothing
// like a header: moved back by the shift, modulo the wrap; every other byte
// as it was.
TEST(ProgramStreamClock, EveryKindOfHeaderHasItsClockMoved) {
  const uint64_t nearWrap = Wrap - 3 * Second, afterWrap = 2 * Second;
  const uint64_t shift = nearWrap - 10 * Second;
  const TBytes payload = {0x12, 0x00, 0x00, 0x02, 0x34, 0x00, 0x01};
  struct TCase {
    const char *Name;
    TBytes Header;
    std::vector<size_t> Stamps;            // offsets of five-byte stamps
    std::optional<uint64_t> PackClock;     // read back through FirstPackClock
    std::pair<size_t, size_t> PackField{}; // where it lies (offset, bytes)
  };
  const TCase cases[] = {
      {"MPEG-1 pack", Mpeg1Pack(nearWrap), {4}, nearWrap, {4, 5}},
      {"MPEG-2 pack", Mpeg2Pack(afterWrap), {}, afterWrap, {4, 6}},
      {"MPEG-2 video packet", Mpeg2Packet(0xE0, nearWrap, afterWrap), {9, 14}, {}},
      {"MPEG-2 audio packet", Mpeg2Packet(0xC0, afterWrap, {}), {9}, {}},
      {"private stream 1 packet", Mpeg2Packet(0xBD, nearWrap, {}), {9}, {}},
      {"MPEG-1 packet", Mpeg1Packet(0xE0, afterWrap, nearWrap), {11, 16}, {}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TBytes bytes = Join({payload, c.Header, payload});
    const TBytes before = bytes;
    ps_clock::ShiftClocks(bytes, shift);
    std::vector<bool> field(bytes.size(), false);
    const auto mark = [&](size_t offset, size_t length) {
      for (size_t i = payload.size() + offset; i < payload.size() + offset + length; ++i)
        field[i] = true;
    };
    if (c.PackClock) {
      const auto clock = ps_clock::FirstPackClock(bytes);
      ASSERT_TRUE(clock);
      EXPECT_EQ(*clock, (*c.PackClock - shift) & (Wrap - 1));
      mark(c.PackField.first, c.PackField.second);
    }
    for (const size_t at : c.Stamps) {
      const size_t start = payload.size() + at;
      EXPECT_EQ(StampValue(&bytes[start]), (StampValue(&before[start]) - shift) & (Wrap - 1));
      EXPECT_EQ(bytes[start] & 0xF1, before[start] & 0xF1) << "prefix and marker kept";
      mark(at, 5);
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (!field[i]) {
        EXPECT_EQ(bytes[i], before[i]) << "byte " << i;
      }
    }
    ps_clock::ShiftClocks(bytes, Wrap - shift);
    EXPECT_EQ(bytes, before) << "moved forward again, the same bytes";
  }
}

// A header cut by the end of the bytes is left alone: the reader sees it
// whole in the next block, with its neighbours read around it.
TEST(ProgramStreamClock, AHeaderCutByTheEndIsLeftAlone) {
  const TBytes packet = Mpeg2Packet(0xE0, 5 * Second, 4 * Second);
  for (size_t cut = 4; cut < packet.size(); ++cut) {
    SCOPED_TRACE(cut);
    TBytes bytes(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(cut));
    const TBytes before = bytes;
    ps_clock::ShiftClocks(bytes, Second);
    EXPECT_EQ(bytes, before);
  }
}

// Moved only when the clock comes near the wrap within the file: then back by
// so much that the first pack's clock reads ten seconds.
TEST(ProgramStreamClock, TheClockIsMovedOnlyWhenItComesNearTheWrap) {
  struct TCase {
    const char *Name;
    uint64_t First, Last, Shift;
  };
  const TCase cases[] = {
      {"wraps 8.7 s in", Wrap - 87 * Second / 10, 11 * Second, Wrap - 187 * Second / 10},
      {"wraps at once", Wrap - Second / 5, 20 * Second, Wrap - 102 * Second / 10},
      {"ends just before the wrap", Wrap - 60 * Second, Wrap - 5 * Second, Wrap - 70 * Second},
      {"far from the wrap", 10 * Second, 3600 * Second, 0},
      {"a clock that started again", 3600 * Second, 10 * Second, 0},
      {"starting at zero", 0, 60 * Second, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ps_clock::ShiftAgainstWrap(c.First, c.Last), c.Shift);
  }
}

// The generated files whose clock wraps, moved whole: every pack's clock
// follows the one before it, from ten seconds on.
TEST(ProgramStreamClock, AWrappingFileMovedHasAClockThatNeverWraps) {
  for (const char *name : {"wrap.mpg", "wrap-early.mpg"}) {
    SCOPED_TRACE(name);
    const std::string file = ReadFileBytes(Media(name));
    ASSERT_FALSE(file.empty());
    TBytes bytes(file.begin(), file.end());
    const auto first = ps_clock::FirstPackClock(bytes);
    const auto last = ps_clock::LastPackClock(bytes);
    ASSERT_TRUE(first && last);
    EXPECT_GT(*first, *last) << "the file's clock wraps";
    const uint64_t shift = ps_clock::ShiftAgainstWrap(*first, *last);
    ASSERT_NE(shift, 0u);
    ps_clock::ShiftClocks(bytes, shift);
    uint64_t previous = 0;
    int packs = 0;
    for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
      if (bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 2] != 1 || bytes[at + 3] != 0xBA)
        continue;
      const auto clock = ps_clock::FirstPackClock(std::span(bytes).subspan(at, std::min<size_t>(16, bytes.size() - at)));
      if (!clock)
        continue;
      EXPECT_GE(*clock, previous) << "pack " << packs;
      if (packs++ == 0) {
        EXPECT_EQ(*clock, 10 * Second);
      }
      previous = *clock;
    }
    EXPECT_GT(packs, 100);
    EXPECT_LT(previous, 31 * Second);
  }
}

} // namespace
