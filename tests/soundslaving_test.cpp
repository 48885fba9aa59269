// How the sound device's sink follows the pipeline's clock
// (media/gst/uGstSoundSlaving.h): readings as a sound server gives them at a
// stream's start, after a flush and while playing on, without a server.

#include "media/gst/uGstSoundSlaving.h"
#include "media/gst/uGstElements.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr GstClockTimeDiff Ms = GST_MSECOND;
constexpr GstClockTime Step = 20 * GST_MSECOND; // one buffer of sound between readings

// A reading, `Step` after the last: the device's time behind (negative) or
// ahead of the pipeline's by `skew` as it would be without the moves asked
// for so far, or the device's time as given (`raw`).
struct TReading {
  GstClockTimeDiff Skew = 0;
  std::optional<GstClockTime> Raw;
};
TReading Apart(GstClockTimeDiff skew) { return {skew, std::nullopt}; }
TReading Device(GstClockTime raw) { return {0, raw}; }

// Feeds the readings in turn (the pipeline's time moving on by Step each)
// and gives the moves asked for, as the sink applies them: a move shifts
// every later reading by itself.
std::vector<GstClockTimeDiff> Moves(TSoundSlaving &slaving, const std::vector<TReading> &readings) {
  std::vector<GstClockTimeDiff> moves;
  GstClockTime external = 10 * Step;
  GstClockTimeDiff moved = 0;
  for (const TReading &r : readings) {
    external += Step;
    const GstClockTime internal = r.Raw ? *r.Raw : GstClockTime(GstClockTimeDiff(external) + r.Skew - moved);
    const GstClockTimeDiff move = slaving.Read(external, internal);
    moves.push_back(move);
    moved += move;
  }
  return moves;
}

std::vector<GstClockTimeDiff> Repeat(GstClockTimeDiff value, int times) { return std::vector(times, value); }
std::vector<GstClockTimeDiff> Then(std::vector<GstClockTimeDiff> a, const std::vector<GstClockTimeDiff> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct TCase {
  const char *What;
  std::vector<TReading> Readings;
  std::vector<GstClockTimeDiff> Moves;
};

TEST(SoundSlaving, MovesTheSoundAtOnceByWhatTheDeviceIsApart) {
  const GstClockTime wrapped = GstClockTime(0) - 5 * GST_SECOND; // a time near 2^64, as after a flush
  const TCase cases[] = {
      {"the server starts the stream 400 ms late: nothing is moved while its time stands, then all at once",
       {Device(0), Device(0), Device(0), Device(0), Apart(-400 * Ms), Apart(-401 * Ms), Apart(-399 * Ms),
        Apart(-400 * Ms), Apart(-401 * Ms), Apart(-399 * Ms), Apart(-397 * Ms)},
       Then(Repeat(0, 6), Then({-400 * Ms}, Repeat(0, 4)))},
      {"readings that cannot be true are left out, also from the median",
       {Apart(-2 * Ms), Device(wrapped), Device(GST_CLOCK_TIME_NONE), Apart(-1 * Ms), Apart(-3 * Ms),
        Device(wrapped), Apart(-2 * Ms)},
       Repeat(0, 7)},
      {"the device's time after a flush, wrapped, then right again",
       {Device(wrapped), Device(wrapped), Device(wrapped), Apart(-30 * Ms), Apart(-30 * Ms), Apart(-30 * Ms),
        Apart(-30 * Ms)},
       Then(Repeat(0, 5), {-30 * Ms, 0})},
      {"jitter within the tolerance moves nothing",
       {Apart(3 * Ms), Apart(-3 * Ms), Apart(4 * Ms), Apart(-4 * Ms), Apart(2 * Ms), Apart(-1 * Ms), Apart(4 * Ms),
        Apart(-4 * Ms)},
       Repeat(0, 8)},
      {"one wild reading among good ones is outvoted",
       {Apart(-1 * Ms), Apart(-300 * Ms), Apart(-2 * Ms), Apart(-1 * Ms), Apart(250 * Ms), Apart(0)},
       Repeat(0, 6)},
      {"the device's time ahead: the sound is moved later",
       {Apart(60 * Ms), Apart(60 * Ms), Apart(60 * Ms), Apart(60 * Ms)},
       {0, 0, 60 * Ms, 0}},
      {"slow drift: moved once it is past the tolerance, by the whole of it",
       {Apart(3 * Ms), Apart(4 * Ms), Apart(4 * Ms), Apart(5 * Ms), Apart(5 * Ms), Apart(5 * Ms), Apart(5 * Ms)},
       {0, 0, 0, 0, 5 * Ms, 0, 0}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.What);
    TSoundSlaving slaving;
    EXPECT_EQ(Moves(slaving, c.Readings), c.Moves);
  }
}

TEST(SoundSlaving, ALostPlaceStartsTheReadingsAgain) {
  TSoundSlaving slaving;
  EXPECT_EQ(Moves(slaving, {Apart(-50 * Ms), Apart(-50 * Ms)}), Repeat(0, 2));
  slaving.Restart(); // a flush: the two readings were of the old place
  EXPECT_EQ(Moves(slaving, {Apart(-50 * Ms), Apart(-50 * Ms), Apart(-50 * Ms)}), Then(Repeat(0, 2), {-50 * Ms}));
}

TEST(SoundSlaving, AClockThatReadsWrongTimeAfterTimeIsBroken) {
  TSoundSlaving slaving;
  const GstClockTime wrapped = GstClockTime(0) - 5 * GST_SECOND;
  const auto wrong = [&](int times) {
    for (int i = 0; i < times; ++i)
      EXPECT_EQ(slaving.Read(GST_SECOND, wrapped), 0);
  };
  wrong(TSoundSlaving::BrokenAfter - 1);
  EXPECT_FALSE(slaving.TellBroken());
  slaving.Read(GST_SECOND, GST_SECOND); // right once: the clock mended itself
  wrong(TSoundSlaving::BrokenAfter - 1);
  EXPECT_FALSE(slaving.TellBroken()) << "wrong readings counted across a right one";
  slaving.Read(GST_SECOND, GST_CLOCK_TIME_NONE); // no reading at all: neither
  slaving.Read(GST_SECOND, 0);                   // nor a device not yet started
  EXPECT_FALSE(slaving.TellBroken());
  slaving.ReadWrong();
  EXPECT_TRUE(slaving.TellBroken());
  slaving.ReadWrong();
  EXPECT_FALSE(slaving.TellBroken()) << "told twice";
}

// After a resume the sink calibrates its clock by a reading: an absurd one
// makes every later reading a small difference of two absurd times, which
// looks like a device that has not started.
TEST(SoundSlaving, AnAbsurdCalibrationMakesTheSinkSayItsClockIsBroken) {
  gst_init(nullptr, nullptr);
  TGstElement pipeline(gst_pipeline_new(nullptr));
  GstElement *element = gst_element_factory_make("pulsesink", nullptr);
  if (!element)
    GTEST_SKIP() << "no pulsesink";
  gst_object_ref_sink(pipeline.get());
  gst_bin_add(GST_BIN(pipeline.get()), element);
  GstAudioBaseSink *sink = GST_AUDIO_BASE_SINK(element);
  gst_clock_set_calibration(sink->provided_clock, TSoundSlaving::Absurd + GST_SECOND, GST_SECOND, 1, 1);
  TSoundSlaving slaving;
  const TGstBus bus(gst_pipeline_get_bus(GST_PIPELINE(pipeline.get())));
  for (int i = 0; i < TSoundSlaving::BrokenAfter; ++i) {
    GstClockTimeDiff skew = -1;
    TSoundSlaving::Answer(sink, (i + 1) * 20 * GST_MSECOND, 0, &skew, GST_AUDIO_BASE_SINK_DISCONT_REASON_NO_DISCONT,
                          &slaving);
    EXPECT_EQ(skew, 0);
    if (i + 1 < TSoundSlaving::BrokenAfter) {
      EXPECT_EQ(gst_bus_peek(bus.get()), nullptr) << "said after " << i + 1 << " readings";
    }
  }
  const TGstMessage said(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ELEMENT));
  ASSERT_TRUE(said);
  EXPECT_TRUE(TSoundSlaving::IsBrokenClock(said.get()));
  EXPECT_EQ(GST_MESSAGE_SRC(said.get()), GST_OBJECT(element));
}

TEST(SoundSlaving, TheDeviceSinksFollowThisWayAndOtherSinksAreLeftAlone) {
  gst_init(nullptr, nullptr);
  for (const char *factory : {"pulsesink", "alsasink"}) {
    SCOPED_TRACE(factory);
    TGstElement sink(gst_element_factory_make(factory, nullptr));
    if (!sink)
      continue; // that plug-in is not installed
    gst_object_ref_sink(sink.get());
    TSoundSlaving::Attach(sink.get());
    EXPECT_EQ(gst_audio_base_sink_get_slave_method(GST_AUDIO_BASE_SINK(sink.get())),
              GST_AUDIO_BASE_SINK_SLAVE_CUSTOM);
  }
  TGstElement fake(gst_element_factory_make("fakesink", nullptr));
  ASSERT_TRUE(fake);
  gst_object_ref_sink(fake.get());
  TSoundSlaving::Attach(fake.get()); // not a sound device's sink: nothing to set, nothing breaks
  EXPECT_FALSE(GST_IS_AUDIO_BASE_SINK(fake.get()));
}

// The sink aligns each buffer to the end of the last one unless told
// otherwise: a move must make it start from the moved place.
TEST(SoundSlaving, AMoveMakesTheSinkWriteFromTheMovedPlace) {
  gst_init(nullptr, nullptr);
  TGstElement element(gst_element_factory_make("pulsesink", nullptr));
  if (!element)
    GTEST_SKIP() << "no pulsesink";
  gst_object_ref_sink(element.get());
  GstAudioBaseSink *sink = GST_AUDIO_BASE_SINK(element.get());
  TSoundSlaving slaving;
  constexpr guint64 After = 48000; // where the last buffer ended
  const GstClockTime external = GST_SECOND;
  GstClockTimeDiff skew = 0;
  sink->next_sample = After;
  for (int i = 0; i < TSoundSlaving::Readings; ++i)
    TSoundSlaving::Answer(sink, external, external + GST_MSECOND, &skew, GST_AUDIO_BASE_SINK_DISCONT_REASON_NO_DISCONT,
                          &slaving);
  EXPECT_EQ(skew, 0);
  EXPECT_EQ(sink->next_sample, After) << "in step: the sink writes on where it was";
  for (int i = 0; i < TSoundSlaving::Readings && skew == 0; ++i)
    TSoundSlaving::Answer(sink, external, external - 300 * GST_MSECOND, &skew,
                          GST_AUDIO_BASE_SINK_DISCONT_REASON_NO_DISCONT, &slaving);
  EXPECT_EQ(skew, -300 * GST_MSECOND);
  EXPECT_EQ(sink->next_sample, GST_CLOCK_TIME_NONE) << "the sink would undo the move";
  sink->next_sample = After;
  TSoundSlaving::Answer(sink, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, nullptr,
                        GST_AUDIO_BASE_SINK_DISCONT_REASON_FLUSH, &slaving);
  EXPECT_EQ(sink->next_sample, After);
}

} // namespace
