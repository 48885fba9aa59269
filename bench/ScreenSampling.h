#pragma once
// Reading the screen every quarter of a millisecond, and the one clock that
// the screen reads and the recorded sound are both timed on.

#include <algorithm>
#include <chrono>
#include <thread>

// Milliseconds on the monotonic clock (the clock PulseAudio times its
// streams by).
inline double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr double ReadPeriodMs = 0.25;

// The time of a read of the screen that started at `startMs` and has just
// returned: the middle of its round trip, when the X server read its screen,
// give or take half of the round trip.
inline double MidRead(double startMs) { return (startMs + NowMs()) / 2; }

// How the reading itself went: the reads made, and the longest time between
// the starts of two reads (the reader's own stalls, which widen every gap it
// measures).
struct TReading {
  long Reads = 0;
  double LongestPauseMs = 0;
};

// Calls read(startMs) every ReadPeriodMs from `fromMs` until `untilMs` (on
// NowMs' clock); `read` times what it read by MidRead(startMs). A late read
// starts at once; the periods do not pile up.
template <typename Read> TReading ReadEvery(double fromMs, double untilMs, Read &&read) {
  TReading reading;
  double next = fromMs, lastStart = -1;
  for (double now = NowMs(); now < untilMs; now = NowMs()) {
    if (now < next) {
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(next - now));
      continue;
    }
    if (lastStart >= 0)
      reading.LongestPauseMs = std::max(reading.LongestPauseMs, now - lastStart);
    lastStart = now;
    read(now);
    ++reading.Reads;
    next = std::max(next + ReadPeriodMs, now);
  }
  return reading;
}
