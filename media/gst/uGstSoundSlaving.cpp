#include "media/gst/uGstSoundSlaving.h"

#include <algorithm>

GstClockTimeDiff TSoundSlaving::Read(GstClockTime external, GstClockTime internal) {
  if (!GST_CLOCK_TIME_IS_VALID(external) || !GST_CLOCK_TIME_IS_VALID(internal) || internal == 0)
    return 0; // no reading, or the device has not started playing yet
  const GstClockTimeDiff skew = GST_CLOCK_DIFF(external, internal);
  if (skew > Plausible || skew < -Plausible)
    return 0; // the device's time is not to be believed (it wraps after a flush)
  std::lock_guard lock(FLock);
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

void TSoundSlaving::Restart() {
  std::lock_guard lock(FLock);
  FCount = 0;
}

void TSoundSlaving::Answer(GstAudioBaseSink *sink, GstClockTime etime, GstClockTime itime,
                           GstClockTimeDiff *requestedSkew, GstAudioBaseSinkDiscontReason reason, gpointer slaving) {
  auto *self = static_cast<TSoundSlaving *>(slaving);
  if (reason != GST_AUDIO_BASE_SINK_DISCONT_REASON_NO_DISCONT || !requestedSkew) {
    self->Restart();
    return;
  }
  *requestedSkew = self->Read(etime, itime);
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
