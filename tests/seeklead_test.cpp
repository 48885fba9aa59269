// Exact seeks in MPEG program streams, whose demuxer starts reading at the
// target: the seek starts a lead earlier, a lead that fits the file.
#include "media/gst/uGstHandles.h"
#include "media/gst/uGstSeekLead.h"

#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Media(const std::string &name) { return std::string(PRAVON_TEST_MEDIA_DIR) + "/" + name; }

constexpr double FrameSeconds = 1.0 / 25; // the test media's rate

// The frame number burnt into a picture (tests/make_media.sh): twelve blocks
// across the top sixteenth, most significant bit first, a set bit white.
int BurntFrameNumber(GstPad *pad, GstBuffer *buffer) {
  TGstCaps caps(gst_pad_get_current_caps(pad));
  GstVideoInfo info;
  GstVideoFrame frame;
  if (!caps || !gst_video_info_from_caps(&info, caps.get()) || !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
    return -1;
  const auto *luma = static_cast<const guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
  const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
  const int width = GST_VIDEO_FRAME_WIDTH(&frame), row = GST_VIDEO_FRAME_HEIGHT(&frame) / 32;
  int number = 0;
  for (int bit = 0; bit < 12; ++bit) {
    const int middle = width * (12 - bit) / 16 + width / 32;
    if (luma[row * stride + middle] > 128)
      number |= 1 << bit;
  }
  gst_video_frame_unmap(&frame);
  return number;
}

// A picture that reached the sink: its position in the file (stream time, in
// seconds) and, in media that carry one, the frame number burnt into it.
struct TShown {
  double Position = -1;
  int Frame = -1;
};

// A playbin whose pictures end in a fake sink; each picture reaching the sink
// is recorded.
class SeekLeadTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!gst_is_initialized())
      gst_init(nullptr, nullptr);
    pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("playbin", nullptr))));
    ASSERT_TRUE(pipeline);
    GstElement *video = gst_element_factory_make("fakesink", nullptr);
    GstElement *audio = gst_element_factory_make("fakesink", nullptr);
    g_object_set(video, "sync", FALSE, nullptr);
    g_object_set(audio, "sync", FALSE, nullptr);
    g_object_set(pipeline.get(), "video-sink", video, "audio-sink", audio, nullptr);
    TGstPad sink(gst_element_get_static_pad(video, "sink"));
    gst_pad_add_probe(sink.get(), GST_PAD_PROBE_TYPE_BUFFER, OnPicture, this, nullptr);
    lead.emplace(pipeline.get());
  }

  void TearDown() override {
    if (pipeline)
      gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    lead.reset();
  }

  // The first picture of the file, shown paused.
  TShown Open(const std::string &name) {
    gst_element_set_state(pipeline.get(), GST_STATE_READY); // a new file, as the program's graph does
    TGChars uri(gst_filename_to_uri(Media(name).c_str(), nullptr));
    g_object_set(pipeline.get(), "uri", uri.get(), nullptr);
    lead->Forget();
    Clear();
    EXPECT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    EXPECT_EQ(gst_element_get_state(pipeline.get(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    std::lock_guard guard(lock);
    return shown.empty() ? TShown{} : shown.front();
  }

  void Clear() {
    std::lock_guard guard(lock);
    shown.clear();
  }

  // The first picture shown after a seek to `target`.
  std::optional<TShown> SeekAndShow(double target) {
    std::unique_lock guard(lock);
    shown.clear();
    guard.unlock();
    if (!lead->Seek(static_cast<GstClockTime>(target * GST_SECOND)))
      return std::nullopt;
    guard.lock();
    if (!arrived.wait_for(guard, std::chrono::seconds(10), [this] { return !shown.empty(); }))
      return std::nullopt;
    return shown.front();
  }

  static GstPadProbeReturn OnPicture(GstPad *pad, GstPadProbeInfo *info, gpointer self) {
    auto &test = *static_cast<SeekLeadTest *>(self);
    GstEvent *event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!event)
      return GST_PAD_PROBE_OK;
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(event, &segment);
    const guint64 position =
        gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)));
    gst_event_unref(event);
    const int frame = BurntFrameNumber(pad, GST_PAD_PROBE_INFO_BUFFER(info));
    std::lock_guard guard(test.lock);
    test.shown.push_back({static_cast<double>(position) / GST_SECOND, frame});
    test.arrived.notify_all();
    return GST_PAD_PROBE_OK;
  }

  TGstElement pipeline;
  std::optional<TGstSeekLead> lead;
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<TShown> shown;
};

struct TSeekCase {
  const char *name;
  const char *file;
  std::vector<double> targets;
};

class SeekLeadTargets : public SeekLeadTest, public ::testing::WithParamInterface<TSeekCase> {};

// The first picture after each seek is the target's, not a later key frame's.
TEST_P(SeekLeadTargets, FirstPictureIsTheTargets) {
  const TSeekCase &c = GetParam();
  Open(c.file);
  for (const double target : c.targets) {
    SCOPED_TRACE(target);
    const std::optional<TShown> first = SeekAndShow(target);
    ASSERT_TRUE(first) << "no picture";
    EXPECT_NEAR(first->Position, target, FrameSeconds / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SeekLeadTargets,
    ::testing::Values(
        // Key frames every 12 pictures; targets mid-group, far and near,
        // backwards, and nearer the start than any lead.
        TSeekCase{"ShortGroups", "long.mpg", {50.52, 31.04, 77.88, 12.2, 63.6, 0.2}},
        // Key frames every 4 s: each target lies more than the usual lead
        // after its key frame.
        TSeekCase{"LongGroups", "longgop.mpg", {7.0, 18.6, 27.5, 11.2, 2.8}}),
    [](const auto &info) { return std::string(info.param.name); });

// Seeks made one after another, each before the last has shown anything,
// while the late ones are being made again: the picture that stays is the
// last target's, never a retried earlier one's.
TEST_F(SeekLeadTest, TheLastSeekWinsOverRetriesOfEarlierOnes) {
  Open("longgop.mpg");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    for (const double target : {18.6, 27.5, 11.2})
      ASSERT_TRUE(lead->Seek(static_cast<GstClockTime>(target * GST_SECOND)));
    ASSERT_EQ(gst_element_get_state(pipeline.get(), nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // time for a stray retry to show itself
    std::lock_guard guard(lock);
    ASSERT_FALSE(shown.empty());
    EXPECT_NEAR(shown.back().Position, 11.2, FrameSeconds / 2);
    shown.clear();
  }
}

// A seek that lands late near the end of the file: the rest of the file
// (the late key frame to the end) reaches the decoder while the seek is
// made again. Its end must not end the stream: the decoder, having decoded
// nothing, would stop it with an error, and the target would never show.
TEST_F(SeekLeadTest, ALateLandingNearTheEndStillShowsTheTarget) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    Open("longgop.mpg"); // a lead not yet measured: two seconds, short of the 4 s groups
    const std::optional<TShown> first = SeekAndShow(27.5);
    ASSERT_TRUE(first) << "no picture";
    EXPECT_NEAR(first->Position, 27.5, FrameSeconds / 2);
    TGstBus bus(gst_element_get_bus(pipeline.get()));
    TGstMessage error(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
    EXPECT_FALSE(error) << "the stream stopped with an error";
  }
}

// Once a seek has measured the file, the lead is what the file needs: more
// than a picture group (12 pictures, 0.48 s), well under the two seconds
// that serve any common file.
TEST_F(SeekLeadTest, LeadFitsThePictureGroups) {
  Open("long.mpg");
  const GstClockTime first = lead->Lead();
  EXPECT_EQ(first, 2 * GST_SECOND);
  ASSERT_TRUE(SeekAndShow(40.3));
  const GstClockTime fitted = lead->Lead();
  EXPECT_GT(fitted, GST_SECOND * 12 / 25);
  EXPECT_LT(fitted, GST_SECOND * 3 / 2);

  // And a file whose groups are longer gets a longer one.
  Open("longgop.mpg");
  ASSERT_TRUE(SeekAndShow(18.6));
  EXPECT_GT(lead->Lead(), 4 * GST_SECOND);
}

// The number of the frame shown at `target` in a file whose frame 0 is shown
// from `firstFrame` on (stream time).
int FrameAt(double target, double firstFrame) {
  return static_cast<int>(std::floor((target - firstFrame) / FrameSeconds + 1e-6));
}

// An MPEG-2 program stream muxed as DVDs are (tests/make_media.sh), whose
// pictures often reach the decoder without a time stamp. Paused, each seek
// shows the target's own picture, told by the frame number burnt into it:
// neither a picture of the lead that the decoder stamped with the target (29
// pictures early, the picture moving backwards) nor a neighbour whose guessed
// stamp came out a picture or two off. First the first seek after the file
// opens (the lead not yet fitted), at targets where each of those happened;
// then one seek after another in the same file.
TEST_F(SeekLeadTest, DvdStyleSeeksShowTheTargetsFrame) {
  // Targets inside their picture's time, away from its edges.
  const double targets[] = {2.305, 3.51, 4.735, 6.775, 8.03, 10.945, 11.275, 11.335};
  for (const double target : targets) {
    SCOPED_TRACE(target);
    const TShown start = Open("dvd.mpg");
    ASSERT_EQ(start.Frame, 0);
    const std::optional<TShown> picture = SeekAndShow(target);
    ASSERT_TRUE(picture) << "no picture";
    EXPECT_EQ(picture->Frame, FrameAt(target, start.Position));
  }
  const TShown start = Open("dvd.mpg");
  for (const double target : {11.515, 6.775, 2.305, 10.945, 4.735, 0.655, 7.715}) {
    SCOPED_TRACE(target);
    const std::optional<TShown> picture = SeekAndShow(target);
    ASSERT_TRUE(picture) << "no picture";
    EXPECT_EQ(picture->Frame, FrameAt(target, start.Position));
  }
}

} // namespace
