#include "media/gst/uGstSoundSlaving.h"

#include <algorithm>

GstClockTimeDiff TSoundSlaving::Read(GstClockTime external, GstClockTime internal) {
  if (!GST_CLOCK_TIME_IS_VALID(external) || !GST_CLOCK_TIME_IS_VALID(internal) || internal == 0)
    return 0; // no reading, or the device has not started playing yet
  const GstClockTimeDiff skew = GST_CLOCK_DIFF(external, internal);
  if (skew > Plausible || skew < -Plausible) {
    ReadWrong(); // the device's time is not to be believed (it wraps after a flush)
    return 0;
  }
  std::lock_guard lock(FLock);
  FWrongInARow = 0;
  FSkews[FCount++ % Readings] = skew;
  if (FCount < Readings)
    return 0;
  std::array<GstClockTimeDiff, Readings> sorted = FSkews;
  std::nth_element(sorted.begin(), sorted.begin() + Readings / 2, sorted.end());
  const GstClockTimeDiff median = sorted[Readings / 2];
  if (median <= Tolerance && median >= -Tolerance)
    return 0;
  FCount = 0; // the readings before the move are off by the move
  return median;
}

void TSoundSlaving::ReadWrong() {
  std::lock_guard lock(FLock);
  ++FWrongInARow;
}

bool TSoundSlaving::TellBroken() {
  std::lock_guard lock(FLock);
  if (FToldBroken || FWrongInARow < BrokenAfter)
    return false;
  FToldBroken = true;
  return true;
}

void TSoundSlaving::Restart() {
  std::lock_guard lock(FLock);
  FCount = 0;
}

namespace {
constexpr const char *BrokenClockMessage = "pravon-sound-clock-broken";
}

void TSoundSlaving::PostBrokenClock(GstElement *sink) {
  gst_element_post_message(sink, gst_message_new_element(GST_OBJECT(sink), gst_structure_new_empty(BrokenClockMessage)));
}

bool TSoundSlaving::IsBrokenClock(GstMessage *message) {
  return GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && gst_message_has_name(message, BrokenClockMessage);
}

void TSoundSlaving::Answer(GstAudioBaseSink *sink, GstClockTime etime, GstClockTime itime,
                           GstClockTimeDiff *requestedSkew, GstAudioBaseSinkDiscontReason reason, gpointer slaving) {
  auto *self = static_cast<TSoundSlaving *>(slaving);
  if (reason != GST_AUDIO_BASE_SINK_DISCONT_REASON_NO_DISCONT || !requestedSkew) {
    self->Restart();
    return;
  }
  GstClockTime calibrated = 0;
  gst_clock_get_calibration(sink->provided_clock, &calibrated, nullptr, nullptr, nullptr);
  if (calibrated >= Absurd) {
    self->ReadWrong(); // the readings are small differences of two absurd times
    *requestedSkew = 0;
  } else {
    *requestedSkew = self->Read(etime, itime);
  }
  if (self->TellBroken())
    PostBrokenClock(GST_ELEMENT(sink));
  // The sink would write the next samples right after the last ones anyway
  // (a move under its alignment threshold of 40 ms was undone, a larger one
  // waited a second, its discont-wait): it starts again from the moved place.
  if (*requestedSkew != 0)
    sink->next_sample = GST_CLOCK_TIME_NONE;
}

void TSoundSlaving::Attach(GstElement *sink) {
  if (!GST_IS_AUDIO_BASE_SINK(sink))
    return;
  gst_audio_base_sink_set_custom_slaving_callback(GST_AUDIO_BASE_SINK(sink), Answer, new TSoundSlaving,
                                                  [](gpointer data) { delete static_cast<TSoundSlaving *>(data); });
  gst_audio_base_sink_set_slave_method(GST_AUDIO_BASE_SINK(sink), GST_AUDIO_BASE_SINK_SLAVE_CUSTOM);
}
