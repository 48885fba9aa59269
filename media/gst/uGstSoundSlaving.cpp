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

void TSoundSlaving::Attach(GstElement *sink) {
  if (!GST_IS_AUDIO_BASE_SINK(sink))
    return;
  // Called on the streaming thread, from inside the sink's render.
  auto read = [](GstAudioBaseSink *base, GstClockTime etime, GstClockTime itime, GstClockTimeDiff *requestedSkew,
                 GstAudioBaseSinkDiscontReason reason, gpointer data) {
    auto *slaving = static_cast<TSoundSlaving *>(data);
    if (reason != GST_AUDIO_BASE_SINK_DISCONT_REASON_NO_DISCONT || !requestedSkew) {
      slaving->Restart();
      return;
    }
    *requestedSkew = slaving->Read(etime, itime);
    // The sink would write the next samples right after the last ones
    // anyway (a move under its alignment threshold of 40 ms was undone, a
    // larger one waited a second, its discont-wait): it starts again from
    // the moved place. Its own skew method does the same on most moves.
    if (*requestedSkew != 0)
      base->next_sample = GST_CLOCK_TIME_NONE;
  };
  gst_audio_base_sink_set_custom_slaving_callback(GST_AUDIO_BASE_SINK(sink), read, new TSoundSlaving,
                                                  [](gpointer data) { delete static_cast<TSoundSlaving *>(data); });
  gst_audio_base_sink_set_slave_method(GST_AUDIO_BASE_SINK(sink), GST_AUDIO_BASE_SINK_SLAVE_CUSTOM);
}
