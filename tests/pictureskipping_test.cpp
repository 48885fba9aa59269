// The coded pictures an exact seek need not decode: which pictures nothing
// refers to (H.264 slices of nal_ref_idc 0, MPEG B-pictures), read from the
// bytes as the parsers hand them on, and which of them are dropped against
// the decoder's segment. Without a pipeline: the decision alone.

#include "media/gst/uGstPictureSkipping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;
using TCoding = TPictureSkipping::TCoding;

// NAL units, each after its four-byte length (avc).
TBytes Avc(const std::vector<TBytes> &units) {
  TBytes out;
  for (const TBytes &unit : units) {
    const size_t n = unit.size();
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

// NAL units, each after a start code (byte-stream).
TBytes ByteStream(const std::vector<TBytes> &units) {
  TBytes out;
  for (const TBytes &unit : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

// An MPEG picture header of picture_coding_type `type` (1 I, 2 P, 3 B),
// temporal_reference 5, after a few bytes of something else.
TBytes MpegPicture(int type) { return {0, 0, 1, 0, 0x01, uint8_t(0x40 | type << 3), 0xff, 0xf8, 0, 0, 1, 1, 0x22}; }

TBytes Joined(TBytes a, const TBytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// NAL headers: forbidden bit 0, nal_ref_idc, type.
constexpr uint8_t NonRefSlice = 0x01, RefSlice = 0x21, TopRefSlice = 0x61, Idr = 0x65, Sei = 0x06, Aud = 0x09,
                  Sps = 0x67, Pps = 0x68;

struct TCodedCase {
  const char *name;
  TCoding coding;
  TBytes bytes;
  bool nothingRefers;
};

class CodedPictures : public ::testing::TestWithParam<TCodedCase> {};

TEST_P(CodedPictures, NothingRefersToThePictureAsItsHeadersSay) {
  const TCodedCase &c = GetParam();
  EXPECT_EQ(TPictureSkipping::NothingRefersTo(c.coding, 4, c.bytes.data(), c.bytes.size()), c.nothingRefers);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, CodedPictures,
    ::testing::Values(
        TCodedCase{"avc_non_reference_slice", TCoding::H264Avc, Avc({{Aud, 0x10}, {Sei, 5, 1, 0}, {NonRefSlice, 0x9a}}),
                   true},
        TCodedCase{"avc_two_non_reference_slices", TCoding::H264Avc, Avc({{NonRefSlice, 0x9a}, {NonRefSlice, 0x9b}}),
                   true},
        TCodedCase{"avc_reference_slice", TCoding::H264Avc, Avc({{RefSlice, 0x9a}}), false},
        TCodedCase{"avc_one_slice_of_two_a_reference", TCoding::H264Avc,
                   Avc({{NonRefSlice, 0x9a}, {TopRefSlice, 0x9b}}), false},
        TCodedCase{"avc_key_picture", TCoding::H264Avc, Avc({{Sps, 0x64}, {Idr, 0x88}}), false},
        TCodedCase{"avc_non_reference_slice_with_parameter_sets", TCoding::H264Avc,
                   Avc({{Sps, 0x64}, {Pps, 0xee}, {NonRefSlice, 0x9a}}), false},
        TCodedCase{"avc_no_slice", TCoding::H264Avc, Avc({{Aud, 0x10}, {Sei, 5, 1, 0}}), false},
        TCodedCase{"avc_length_past_the_end", TCoding::H264Avc, TBytes{0, 0, 1, 0, NonRefSlice, 0x9a}, false},
        TCodedCase{"byte_stream_non_reference", TCoding::H264ByteStream, ByteStream({{Aud, 0x10}, {NonRefSlice, 0x9a}}),
                   true},
        TCodedCase{"byte_stream_reference", TCoding::H264ByteStream, ByteStream({{Aud, 0x10}, {RefSlice, 0x9a}}),
                   false},
        TCodedCase{"byte_stream_three_byte_start_code", TCoding::H264ByteStream, TBytes{0, 0, 1, RefSlice, 0x9a},
                   false},
        TCodedCase{"mpeg_b_picture", TCoding::Mpeg, MpegPicture(3), true},
        TCodedCase{"mpeg_two_b_fields", TCoding::Mpeg, Joined(MpegPicture(3), MpegPicture(3)), true},
        TCodedCase{"mpeg_p_picture", TCoding::Mpeg, MpegPicture(2), false},
        TCodedCase{"mpeg_i_picture_after_headers", TCoding::Mpeg,
                   Joined(TBytes{0, 0, 1, 0xb3, 0x2d, 0x00, 0xf0, 0x33, 0, 0, 1, 0xb8, 0, 8}, MpegPicture(1)), false},
        TCodedCase{"mpeg_b_field_then_p_field", TCoding::Mpeg, Joined(MpegPicture(3), MpegPicture(2)), false},
        TCodedCase{"mpeg_b_picture_after_a_sequence_header", TCoding::Mpeg,
                   Joined(TBytes{0, 0, 1, 0xb3, 0x2d, 0x00, 0xf0, 0x33}, MpegPicture(3)), false},
        TCodedCase{"mpeg_no_picture_header", TCoding::Mpeg, TBytes{0, 0, 1, 0xb3, 0x2d, 0, 0, 1, 1, 0x22}, false},
        TCodedCase{"nothing_known", TCoding::None, Avc({{NonRefSlice, 0x9a}}), false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Against the segment: a picture is dropped only when nothing refers to it
// and it is shown before the segment's start; a stamp that may be in
// decoding order keeps the margin.

constexpr GstClockTime Picture = GST_SECOND / 25;

class SkippingTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!gst_is_initialized())
      gst_init(nullptr, nullptr);
    SetCaps("video/x-h264, stream-format=(string)avc, alignment=(string)au, framerate=(fraction)25/1");
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = 10 * GST_SECOND; // an exact seek's target
    skipping.SetSegment(segment);
  }
  void SetCaps(const char *text) {
    GstCaps *caps = gst_caps_from_string(text);
    skipping.SetCaps(caps);
    gst_caps_unref(caps);
  }
  // A picture with these stamps (GST_CLOCK_TIME_NONE: none), no duration
  // (the caps' rate gives it).
  bool Drops(GstClockTime pts, GstClockTime dts, bool reference = false, GstBufferFlags flags = {}) {
    const TBytes bytes = Avc({{reference ? RefSlice : NonRefSlice, 0x9a}});
    GstBuffer *buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DTS(buffer) = dts;
    GST_BUFFER_FLAG_SET(buffer, flags);
    const bool drops = skipping.Drops(buffer);
    gst_buffer_unref(buffer);
    return drops;
  }

  TPictureSkipping skipping;
};

constexpr GstClockTime None = GST_CLOCK_TIME_NONE;
constexpr GstClockTime Margin = TPictureSkipping::ReorderMargin * Picture;

TEST_F(SkippingTest, DecodingTimesAloneKeepTheMarginBeforeTheTarget) {
  // AVI through the parser: decoding times only. A picture is shown at most
  // the margin after it is decoded.
  EXPECT_TRUE(Drops(None, GST_SECOND));
  EXPECT_FALSE(Drops(None, GST_SECOND, true)) << "a reference picture";
  EXPECT_TRUE(Drops(None, 10 * GST_SECOND - Picture - Margin));
  EXPECT_FALSE(Drops(None, 10 * GST_SECOND - Picture - Margin + 1)) << "within the margin";
  EXPECT_FALSE(Drops(None, 10 * GST_SECOND));
  EXPECT_FALSE(Drops(None, None)) << "no time at all";
}

TEST_F(SkippingTest, ShownTimesDropUpToTheTarget) {
  // Matroska (stamps alone) and MP4 (decoding times beside them).
  EXPECT_TRUE(Drops(GST_SECOND, None));
  EXPECT_TRUE(Drops(10 * GST_SECOND - Picture, None));
  EXPECT_TRUE(Drops(10 * GST_SECOND - Picture, 10 * GST_SECOND - 3 * Picture));
  EXPECT_FALSE(Drops(10 * GST_SECOND - Picture + 1, 10 * GST_SECOND - 3 * Picture)) << "shown at the target";
  EXPECT_FALSE(Drops(10 * GST_SECOND, 10 * GST_SECOND - 2 * Picture)) << "the target";
  EXPECT_FALSE(Drops(10 * GST_SECOND - Picture, None, true)) << "a reference picture";
  EXPECT_FALSE(Drops(GST_SECOND, GST_SECOND - 2 * Picture, false, GST_BUFFER_FLAG_HEADER)) << "with the headers";
  EXPECT_FALSE(Drops(GST_SECOND, GST_SECOND - 2 * Picture, false, GST_BUFFER_FLAG_DISCONT)) << "after a break";
}

TEST_F(SkippingTest, OtherStreamsAndSegmentsDropNothing) {
  // A playback from the start, and a segment played backwards.
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  skipping.SetSegment(segment);
  EXPECT_FALSE(Drops(None, GST_SECOND));
  segment.start = 10 * GST_SECOND;
  segment.rate = -1;
  skipping.SetSegment(segment);
  EXPECT_FALSE(Drops(None, GST_SECOND));
  segment.rate = 1;
  skipping.SetSegment(segment);
  ASSERT_TRUE(Drops(None, GST_SECOND));
  // Buffers of single NAL units, a stream not understood, no rate.
  for (const char *caps : {"video/x-h264, stream-format=(string)avc, alignment=(string)nal, framerate=(fraction)25/1",
                           "video/x-h265, stream-format=(string)hvc1, alignment=(string)au, framerate=(fraction)25/1",
                           "video/x-h264, stream-format=(string)avc, alignment=(string)au"}) {
    SetCaps(caps);
    EXPECT_FALSE(Drops(None, GST_SECOND)) << caps;
  }
}

} // namespace
