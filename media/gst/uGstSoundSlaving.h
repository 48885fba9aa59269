#pragma once
// How the sound device's sink follows the pipeline's clock (the system's
// monotonic clock, see uGstFilterGraph): the sink compares its device's
// clock with the pipeline's as it writes, and moves the sound by what they
// differ. GStreamer's own way (the sink's "skew" method) averages the
// difference over about 32 buffers and moves by at most its tolerance at a
// time, and takes every reading as true. A sound server does not always
// start a new stream at once (PulseAudio's null sink: 0.4-1.1 s here, up to
// its configured latency), so the sound came that much late and crept back
// in 10 ms steps over seconds (still 60-80 ms late a second after the
// start); and after a flush the server's time once read as a value near
// 2^64, which the average took and moved the sound hours away: no sound
// until the next file.
//
// Here: a reading that cannot be true (apart by more than the longest start
// a server takes) is left out; while the device's time stands at the start
// nothing is moved; once it runs, the median of three readings is taken and
// the whole difference moved at once when it passes a few milliseconds, the
// sink writing on from the moved place: one jump instead of dozens, and the
// sound with the picture within tens of milliseconds of the server's start.
//
// The server's time, once wrong after a flush, stayed at that same wrong
// value for the stream's life, and a pause and resume then placed the sound
// by it: silence until the next file. A sink whose time reads wrong time
// after time says so on the bus (PostBrokenClock); the sound output puts a
// new stream in its place.

#include <gst/audio/audio.h>

#include <array>
#include <mutex>

class TSoundSlaving {
public:
  // The readings whose median decides.
  static constexpr int Readings = 3;
  // The sound is moved when it is this far from the picture.
  static constexpr GstClockTimeDiff Tolerance = 4 * GST_MSECOND;
  // Further apart than this, a reading is not believed.
  static constexpr GstClockTimeDiff Plausible = 5 * GST_SECOND;
  // A device's time this large (146 years) is not a time.
  static constexpr GstClockTime Absurd = GstClockTime(1) << 62;
  // Readings not believed, one after the other, that make the clock broken.
  static constexpr int BrokenAfter = 10;

  // One reading of the clocks since the sink's last calibration: the
  // pipeline's time and the device's (0 while the device has not yet played
  // past the calibration). The answer: how far to move the sound (the
  // device's time minus the pipeline's; 0: not now).
  GstClockTimeDiff Read(GstClockTime external, GstClockTime internal);
  // A reading known to be wrong (the sink's calibration took an absurd time).
  void ReadWrong();
  // True once, when the readings have been wrong BrokenAfter times in a row.
  bool TellBroken();
  // The sink has lost its place (a flush, a new format, a start): the
  // readings so far no longer count.
  void Restart();

  // Posts, from `sink`, the message that says its clock is broken.
  static void PostBrokenClock(GstElement *sink);
  // Whether `message` is that message.
  static bool IsBrokenClock(GstMessage *message);

  // Makes `sink` (a GstAudioBaseSink; others are left as they are) follow
  // the pipeline's clock this way.
  static void Attach(GstElement *sink);
  // The sink's question on each buffer (on its streaming thread, inside its
  // render), for `slaving`: a reading, or (no `requestedSkew`) a lost place.
  static void Answer(GstAudioBaseSink *sink, GstClockTime etime, GstClockTime itime, GstClockTimeDiff *requestedSkew,
                     GstAudioBaseSinkDiscontReason reason, gpointer slaving);

private:
  std::mutex FLock;
  std::array<GstClockTimeDiff, Readings> FSkews{};
  int FCount = 0;
  int FWrongInARow = 0;
  bool FToldBroken = false;
};
