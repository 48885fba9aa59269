/*
 * Polls the frame band on the screen against a monotonic clock. WaitForPicture comes first: it
 * fills in the area that a caller's band reader needs. TimeKey then presses a key and polls, and
 * with settle it hands over to WaitUntilStill; PressAndSettle runs that same path and keeps only
 * the settled picture.
 */
#include "bench/KeyTiming.h"

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PollMs = 2;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Press(TBenchX &x, TKeyPress key) {
  if (key.Shift)
    x.Tap(key.Key, {XK_Shift_L});
  else
    x.Tap(key.Key);
}

} // namespace

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::optional<TShownFrame> WaitForPicture(TBenchX &x, TPlayer &player, int timeoutMs, TArea &area) {
  const auto start = Clock::now();
  while (MsSince(start) < timeoutMs && player.Running()) {
    area = x.VideoArea(player.MainWindow());
    // The reader copies the area, so a fresh one is needed after each new look at the layout.
    TBandReader band(x, area);
    if (const auto shown = band.Read())
      return shown;
    SleepMs(20);
  }
  return std::nullopt;
}

std::optional<TShownFrame> WaitUntilStill(TBandReader &band, int quietMs, int timeoutMs) {
  const auto start = Clock::now();
  std::optional<TShownFrame> last = band.Read();
  auto lastChange = Clock::now();
  while (MsSince(start) < timeoutMs) {
    SleepMs(10);
    const auto shown = band.Read();
    // Losing the band counts as a change too and restarts the quiet time; a screen without a band
    // is not reported as still.
    if (shown != last) {
      last = shown;
      lastChange = Clock::now();
    } else if (last && MsSince(lastChange) >= quietMs) {
      return last;
    }
  }
  return std::nullopt;
}

TKeyTiming TimeKey(TBenchX &x, TBandReader &band, TKeyPress key, const TPictureTest &wanted, bool settle,
                   int timeoutMs) {
  TKeyTiming timing;
  timing.Before = band.Read();
  const auto start = Clock::now();
  Press(x, key);
  while (MsSince(start) < timeoutMs) {
    const auto shown = band.Read();
    if (shown && shown != timing.Before && !timing.First) {
      timing.First = shown;
      timing.FirstMs = MsSince(start);
    }
    // The test also sees the picture from before the press, so it must reject that one, as
    // PressAndSettle's does, or the first read ends the timing.
    if (shown && wanted(*shown)) {
      timing.Ms = MsSince(start);
      break;
    }
    if (!shown)
      ++timing.ForeignReads;
    SleepMs(PollMs);
  }
  if (settle)
    timing.Settled = WaitUntilStill(band);
  return timing;
}

std::optional<TShownFrame> PressAndSettle(TBenchX &x, TBandReader &band, TKeyPress key) {
  const auto before = band.Read();
  return TimeKey(x, band, key, [&](const TShownFrame &shown) { return shown != before; }, true).Settled;
}
