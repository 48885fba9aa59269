// The seek lead's decisions (media/gst/uGstSeekLanding.h), event by event,
// without a pipeline: where the streams' own timing makes a case impossible
// to force from outside (which stream's segment comes when, a retry refused
// just as the next file starts).

#include "media/gst/uGstSeekLanding.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr GstClockTime Ms = GST_MSECOND;
constexpr GstClockTime Frame = 40 * Ms;
// The demuxer's stamps for the file's start: buffer time differs from stream
// time, as in most program streams.
constexpr GstClockTime StampAtZero = 100 * GST_SECOND;
constexpr GstClockTime Target = 10 * GST_SECOND;
constexpr GstClockTime SafeLead = 2 * GST_SECOND;
constexpr GstClockTime TargetStamp = StampAtZero + Target;
constexpr guint32 SeekNumber = 7, RetryNumber = 8, NextSeekNumber = 9;

// The segment a stream announces for a seek that starts at `start` (stream time).
GstSegment SegmentFrom(GstClockTime start) {
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  segment.start = StampAtZero + start;
  segment.time = start;
  segment.position = segment.start;
  return segment;
}

// A program stream's landing: the demuxer leads, the pictures are placed
// behind the decoder; a seek to Target has been sent and its video segment
// has come.
class SeekLandingTest : public ::testing::Test {
protected:
  void SetUp() override { StartSeek(); }

  void StartSeek() {
    landing.Forget();
    landing.Lead(SafeLead);
    landing.PlacePictures();
    landing.Begin(Target, SafeLead, SeekNumber, false);
    EXPECT_FALSE(landing.StreamSegment(SeekNumber, SegmentFrom(Target - SafeLead), true))
        << "the video's segment is moved behind the decoder";
    landing.DecoderSegment();
  }

  // The seek's first key frame came after the target: it is made again.
  void LandLate() {
    ASSERT_EQ(landing.DecoderFrame(TargetStamp + 500 * Ms, true), TSeekLanding::TFrame::DropAndRetry);
    ASSERT_TRUE(landing.HoldEnd()) << "the stream's end is kept from the decoder";
    const auto retry = landing.Retry();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->Target, Target);
    EXPECT_GT(retry->Lead, SafeLead);
    landing.Begin(retry->Target, retry->Lead, RetryNumber, true);
  }

  TSeekLanding landing;
};

// The audio's segment, moved up to the target, may come after the video's
// first key frame: it is the same seek, not a new landing, and the next
// picture group's key frame (past the target, as every later one is) is
// decoded, not taken for a late landing that drops the seek.
TEST_F(SeekLandingTest, AnotherStreamsSegmentAfterTheFirstKeyFrameIsNoNewLanding) {
  EXPECT_EQ(landing.DecoderFrame(TargetStamp - 700 * Ms, true), TSeekLanding::TFrame::Decode);
  const std::optional<GstSegment> audio = landing.StreamSegment(SeekNumber, SegmentFrom(Target - SafeLead), false);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->start, TargetStamp);
  EXPECT_EQ(audio->time, Target);
  EXPECT_EQ(landing.DecoderFrame(TargetStamp - 100 * Ms, false), TSeekLanding::TFrame::Decode);
  EXPECT_EQ(landing.DecoderFrame(TargetStamp + 500 * Ms, true), TSeekLanding::TFrame::Decode);
  EXPECT_FALSE(landing.Retry());
}

// A retry that could not be sent (the pipeline was stopping) ends the stream
// held back from the decoder only while it is still the last seek of the same
// file: after F or D (another file) or a newer seek, that stream must not end.
TEST_F(SeekLandingTest, ARefusedRetryEndsTheStreamOnlyWhileItIsStillTheLastSeek) {
  struct TCase {
    const char *Meanwhile;
    void (*Happen)(TSeekLanding &);
    bool Ends;
  };
  const TCase cases[] = {
      {"nothing", [](TSeekLanding &) {}, true},
      {"another file", [](TSeekLanding &landing) { landing.Forget(); }, false},
      {"a newer seek",
       [](TSeekLanding &landing) { landing.Begin(Target / 2, SafeLead, NextSeekNumber, false); }, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Meanwhile);
    StartSeek();
    ASSERT_NO_FATAL_FAILURE(LandLate());
    c.Happen(landing);
    EXPECT_EQ(landing.RetryRefused(RetryNumber), c.Ends);
  }
}

// Behind the decoder, pictures come in the order they are shown, some without
// a stamp of their own; the decoder's stamps for those are guesses (the first
// after a seek: the segment's start, the target's stamp). A picture that
// cannot be placed is not shown; the others are placed after the picture
// before them; the first shown is the one the target falls in, from the
// target on.
TEST_F(SeekLandingTest, PicturesArePlacedByTheirOwnStampsNotTheDecodersGuesses) {
  const std::optional<GstSegment> moved = landing.PictureSegment(SeekNumber, SegmentFrom(Target - SafeLead));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->start, TargetStamp);
  EXPECT_EQ(landing.DecoderRunsLater(), SafeLead) << "the decoder's segment still starts with the lead";
  struct TPictureCase {
    GstClockTime Given;   // the stamp its frame came with
    GstClockTime Decoded; // the decoder's
    bool Shown;
    GstClockTime Stamp; // when shown
  };
  const GstClockTime none = GST_CLOCK_TIME_NONE;
  const GstClockTime realStamp = TargetStamp - 3 * Frame - 10 * Ms; // the lead's last stamped picture
  const std::vector<TPictureCase> pictures = {
      {none, TargetStamp, false, 0},                           // first of the lead, nowhere to place
      {none, TargetStamp + Frame, false, 0},                   // still nowhere
      {realStamp, TargetStamp + 2 * Frame, false, 0},          // its own stamp, moved by the decoder
      {none, realStamp + Frame, false, 0},                     // placed after it, before the target
      {none, realStamp + 2 * Frame, false, 0},                 // ends 10 ms before the target
      {none, realStamp + 3 * Frame, true, TargetStamp},        // the target falls in it
      {none, realStamp + 3 * Frame, true, realStamp + 4 * Frame}, // shown on, placed after
      {TargetStamp + 2 * Frame, TargetStamp, true, TargetStamp + 2 * Frame},
  };
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(i);
    const TSeekLanding::TPicture placed = landing.Picture(pictures[i].Given, pictures[i].Decoded, Frame);
    EXPECT_EQ(placed.Shown, pictures[i].Shown);
    if (pictures[i].Shown) {
      EXPECT_EQ(placed.Stamp, pictures[i].Stamp);
    }
  }
}

// A target that asks for a picture's start, which a position in 100 ns
// units can only come near: 73.5333333 s less 5 s, 33 ns before the picture
// at 68.5333333... s starts (30 a second, 90 kHz stamps). The picture it
// asks for is shown, not the one before it, which ends there.
TEST_F(SeekLandingTest, ATargetJustBeforeAPicturesStartShowsThatPicture) {
  constexpr GstClockTime ThirtyFrame = GST_SECOND / 30;
  constexpr GstClockTime PictureStart = 6168000ULL * GST_SECOND / 90000; // 68.5333333 s in 90 kHz ticks
  constexpr GstClockTime Asked = 685333333ULL * 100;                  // the nearest position, in 100 ns
  ASSERT_LT(Asked, PictureStart);
  landing.Forget();
  landing.Lead(SafeLead);
  landing.PlacePictures();
  landing.Begin(Asked, SafeLead, NextSeekNumber, false);
  landing.StreamSegment(NextSeekNumber, SegmentFrom(Asked - SafeLead), true);
  landing.DecoderSegment();
  ASSERT_TRUE(landing.PictureSegment(NextSeekNumber, SegmentFrom(Asked - SafeLead)));
  const GstClockTime before = StampAtZero + PictureStart - ThirtyFrame;
  EXPECT_FALSE(landing.Picture(before, before, PictureStart + StampAtZero - before).Shown) << "ends where the asked one starts";
  const TSeekLanding::TPicture asked = landing.Picture(StampAtZero + PictureStart, StampAtZero + PictureStart, ThirtyFrame);
  EXPECT_TRUE(asked.Shown);
  EXPECT_EQ(asked.Stamp, StampAtZero + PictureStart);
}

} // namespace
