/*
 * Times a file from the key that brings it up, counting its pictures and the longest time one of
 * them stood. The sound server starts first, then the player, which spends two seconds on the
 * other file before the optional load and the key. A lambda run on the band reads keeps the
 * counters, and these end as one sample in each of two rows, or as a fault when no picture came.
 */
#include "bench/Smoothness.h"

#include "bench/BusyLoad.h"
#include "bench/ScreenSampling.h"
#include "bench/SoundServer.h"
#include "bench/Watched.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <thread>

namespace {

constexpr double WatchMs = 10000;

// The first field is a one-minute average, so a load started half a second earlier hardly shows in
// it yet.
std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string oneMinute;
  file >> oneMinute;
  return oneMinute;
}

std::string Ms(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

} // namespace

void SmoothnessSession(TBench &bench, TPlayerKind kind, const TMediaFile &file, const TMediaFile &before,
                       bool loaded) {
  const std::string condition = loaded ? "one busy process per core" : "idle";
  TFigure &shownRow = bench.Results.Row("P8 shown " + condition,
                                        {"P8", "pictures shown per s in 10 s from F, " + condition, "mpv",
                                         TTargetKind::Difference, 0, 1});
  TFigure &gapRow = bench.Results.Row("P8 gap " + condition,
                                      {"P8", "longest gap after the first picture, " + condition + " (ms)", "mpv",
                                       TTargetKind::Margin, 50, 0});
  // Declared before the player and so destroyed after it: the player has its server until it ends.
  TSoundServer server;
  // Ours plays the last file named and F wraps to the first; mpv plays the
  // first and steps to the second.
  const QStringList files = kind == TPlayerKind::Ours ? QStringList{file.Path, before.Path}
                                                      : QStringList{before.Path, file.Path};
  TWatchedPlayer watched(bench, kind, files, false, server.Address());
  if (!watched.WaitForPicture(bench)) {
    shownRow.Faults.push_back(Who(kind) + " showed no picture (" + watched.Player.Diagnosis() + ")");
    return;
  }
  TBandReader band(bench.X, watched.Area);
  SleepMs(2000); // the first file plays a while, as a viewer's would
  std::optional<TBusyLoad> load;
  if (loaded) {
    // hardware_concurrency may return 0 when the count is unknown; one process runs even then.
    load.emplace(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    SleepMs(500);
  }
  const std::string loadAverage = LoadAverage();
  const double start = NowMs();
  bench.X.Tap(XK_f);
  std::optional<double> firstAt, lastChangeAt;
  std::optional<TShownFrame> last;
  int pictures = 0;
  double longestGap = 0;
  const TReading reading = ReadEvery(start, start + WatchMs, [&](double readStart) {
    const auto shown = band.Read();
    const double at = MidRead(readStart);
    // Passes over an unreadable band, the earlier file's pictures and repeats of the frame last
    // counted. An empty `last` equals no frame, so the first one counts.
    if (!shown || shown->File != file.Number || shown == last)
      return;
    // The wait from the key to the first picture is no gap; it goes into the note.
    if (lastChangeAt)
      longestGap = std::max(longestGap, at - *lastChangeAt);
    else
      firstAt = at;
    lastChangeAt = at;
    last = shown;
    ++pictures;
  });
  load.reset();
  if (!firstAt) {
    shownRow.Faults.push_back(Who(kind) + " showed no picture of the file within 10 s of F");
    return;
  }
  // A picture that stands until the end is a gap as well.
  longestGap = std::max(longestGap, start + WatchMs - *lastChangeAt);
  // 600 changes in 10000 ms give 60 a second.
  Samples(shownRow, kind).push_back(pictures * 1000.0 / WatchMs);
  Samples(gapRow, kind).push_back(longestGap);
  gapRow.Note += Who(kind) + ": first picture " + Ms(*firstAt - start) + " ms after F, last frame " +
                 std::to_string(last->Frame) + ", reads " + std::to_string(reading.Reads) + " (longest pause " +
                 Ms(reading.LongestPauseMs) + " ms), load " + loadAverage + ". ";
}
