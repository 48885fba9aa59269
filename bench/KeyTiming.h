#pragma once
// Times what a user sees after a key: the key goes to the focused player
// through XTEST, then the band at the top of the video area is read back
// every couple of milliseconds until the wanted picture is on the screen.

#include "bench/FrameBand.h"
#include "bench/Players.h"

#include <functional>
#include <optional>

using TPictureTest = std::function<bool(const TShownFrame &)>;

struct TKeyTiming {
  std::optional<double> Ms;          // press to the wanted picture; none: it never came
  std::optional<TShownFrame> Before; // the picture shown at the press
  std::optional<TShownFrame> First;  // the first different picture after the press
  std::optional<double> FirstMs;     // press to that picture
  std::optional<TShownFrame> Settled; // the picture once the screen rests
  // Reads between the press and the wanted picture that showed no picture of
  // either file (black, the window's background, anything without a band).
  int ForeignReads = 0;
};

// Waits for any band in the player's video area (re-reading the area, which
// the player may still be laying out); the picture, or none after the time-out.
std::optional<TShownFrame> WaitForPicture(TBenchX &x, TPlayer &player, int timeoutMs, TArea &area);
// Waits until the same picture has stayed `quietMs` on the screen.
std::optional<TShownFrame> WaitUntilStill(TBandReader &band, int quietMs = 400, int timeoutMs = 15000);
// Presses the key and times it to the first picture that passes `wanted`;
// with `settle`, then waits for the screen to rest (a paused player).
TKeyTiming TimeKey(TBenchX &x, TBandReader &band, TKeyPress key, const TPictureTest &wanted, bool settle,
                   int timeoutMs = 15000);
// Presses the key and waits for the picture to change and then rest
// (untimed set-up steps).
std::optional<TShownFrame> PressAndSettle(TBenchX &x, TBandReader &band, TKeyPress key);
void SleepMs(int ms);
