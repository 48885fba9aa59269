#include "bench/SoundSync.h"

#include "bench/ScreenSampling.h"
#include "bench/SoundRecorder.h"
#include "bench/SoundServer.h"
#include "bench/Watched.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

constexpr double PairingMs = 400; // a beep belongs to the flash within this; flashes are 1 s apart
constexpr int PatchSize = 4;

std::string Ms(double value, const char *format = "%+.1f") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A flash seen on the screen: when (NowMs), and the second of the file it
// belongs to (from the band, read just after), when the band was readable.
struct TFlash {
  double At;
  std::optional<int> Second;
};

// The flashes: the middle of the picture turning from dark to white, read
// every quarter of a millisecond for `ms` from now.
std::vector<TFlash> WatchFlashes(TBenchX &x, const TArea &area, double ms) {
  const TArea patch{area.X + area.Width / 2 - PatchSize / 2, area.Y + area.Height / 2 - PatchSize / 2, PatchSize,
                    PatchSize};
  TBandReader band(x, area);
  std::vector<TFlash> flashes;
  std::vector<unsigned> pixels;
  bool dark = false;
  const double start = NowMs();
  ReadEvery(start, start + ms, [&](double readStart) {
    if (!x.ReadArea(patch, pixels))
      return;
    const double at = MidRead(readStart);
    long luma = 0;
    for (const unsigned p : pixels)
      luma += (299 * ((p >> 16) & 0xFF) + 587 * ((p >> 8) & 0xFF) + 114 * (p & 0xFF)) / 1000;
    luma /= static_cast<long>(pixels.size());
    if (luma < 85)
      dark = true;
    else if (luma > 170 && dark) {
      const auto shown = band.Read();
      flashes.push_back({at, shown ? std::optional<int>(shown->Frame / 30) : std::nullopt});
      dark = false;
    }
  });
  return flashes;
}

// Each flash's offset: the nearest beep's onset minus the flash's. A flash
// with no beep near it is a fault.
std::vector<double> Offsets(const std::vector<TFlash> &flashes, const std::vector<double> &beeps,
                            std::vector<std::string> &faults, const std::string &who) {
  std::vector<double> offsets;
  for (const TFlash &flash : flashes) {
    double nearest = PairingMs + 1;
    for (const double beep : beeps)
      if (std::fabs(beep - flash.At) < std::fabs(nearest))
        nearest = beep - flash.At;
    if (std::fabs(nearest) <= PairingMs)
      offsets.push_back(nearest);
    else
      faults.push_back(who + ": a flash with no beep within " + std::to_string(static_cast<int>(PairingMs)) + " ms");
  }
  return offsets;
}

std::string Spread(const std::string &who, const std::vector<double> &offsets) {
  if (offsets.empty())
    return who + ": no flash. ";
  const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
  return who + " " + Ms(*low) + ".." + Ms(*high) + " (" + std::to_string(offsets.size()) + "). ";
}

// The queue that plays `first` first, with `second` (if any) after it:
// ours plays the last file named, mpv the first.
QStringList Queue(TPlayerKind kind, const TMediaFile &first, const TMediaFile *second) {
  if (!second)
    return {first.Path};
  return kind == TPlayerKind::Ours ? QStringList{second->Path, first.Path} : QStringList{first.Path, second->Path};
}

// The set-up both sessions share: a sound server, its monitor recorded,
// the player on its files through the server, its first picture shown.
struct TSyncSetup {
  TSoundServer Server;
  TSoundRecorder Recorder;
  TWatchedPlayer Watched;
  bool Shown;

  TSyncSetup(TBench &bench, TPlayerKind kind, const TMediaFile &first, const TMediaFile *second)
      : Recorder(Server.Address().toStdString(), TSoundServer::Monitor()),
        Watched(bench, kind, Queue(kind, first, second), false, Server.Address()),
        Shown(Watched.WaitForPicture(bench)) {}
  // The beeps heard so far, once the last one has been recorded.
  std::vector<double> Beeps() {
    SleepMs(300);
    return Recorder.Onsets();
  }
};

struct TSyncCase {
  const char *Name;
  void (*Start)(TBenchX &x); // the event the flashes after it follow
  double WatchMs;
};
const TSyncCase SyncCases[] = {
    {"playing", [](TBenchX &) { SleepMs(1000); }, 4000},
    {"after an exact seek", [](TBenchX &x) { x.Tap(XK_v); }, 3000},
    {"after a pause and resume",
     [](TBenchX &x) {
       x.Tap(XK_s);
       SleepMs(1000);
       x.Tap(XK_s);
     },
     3000},
    {"after F", [](TBenchX &x) { x.Tap(XK_f); }, 3000},
};

} // namespace

void SoundSyncSession(TBench &bench, TPlayerKind kind, const TMediaFile &file, const TMediaFile &next) {
  TFigure &worst = bench.Results.Row("Q2 worst " + file.Label,
                                     {"Q2", "largest |sound - picture| of any flash, " + file.Label + " (ms)", "mpv",
                                      TTargetKind::Absolute, 45, 1, TSummary::Largest});
  TSyncSetup setup(bench, kind, file, &next);
  if (!setup.Shown) {
    worst.Faults.push_back(Who(kind) + " showed no picture (" + setup.Watched.Player.Diagnosis() + ")");
    return;
  }
  std::vector<std::vector<TFlash>> flashes;
  for (const TSyncCase &syncCase : SyncCases) {
    syncCase.Start(bench.X);
    flashes.push_back(WatchFlashes(bench.X, setup.Watched.Area, syncCase.WatchMs));
  }
  const std::vector<double> beeps = setup.Beeps();
  double largest = -1;
  for (std::size_t i = 0; i < std::size(SyncCases); ++i) {
    TFigure &row = bench.Results.Row("Q2 " + file.Label + " " + SyncCases[i].Name,
                                     {"Q2", "sound - picture, " + std::string(SyncCases[i].Name) + ", " + file.Label +
                                                " (ms)",
                                      "mpv", TTargetKind::Offset, 20, 1, TSummary::Median, 0, 10});
    const std::vector<double> offsets = Offsets(flashes[i], beeps, row.Faults, Who(kind));
    row.Note += Spread(Who(kind), offsets);
    if (offsets.empty()) {
      row.Faults.push_back(Who(kind) + " showed no flash with its beep");
      continue;
    }
    Samples(row, kind).push_back(Median(offsets));
    for (const double offset : offsets)
      largest = std::max(largest, std::fabs(offset));
  }
  if (largest >= 0)
    Samples(worst, kind).push_back(largest);
  worst.Note += Who(kind) + ": " + std::to_string(beeps.size()) + " beeps heard, read times within " +
                Ms(setup.Recorder.TimingSpreadMs(), "%.1f") + " ms. ";
}

void SoundSyncCalibration(TBench &bench, TPlayerKind kind, const TMediaFile &file) {
  TFigure &row = bench.Results.Row("Q2 calibration " + file.Label,
                                   {"Q2", "beep made 40 ms late: its reading - the in-step ones', " + file.Label +
                                              " (ms)",
                                    "mpv", TTargetKind::Offset, 5, 1, TSummary::Median, 40, -1});
  TSyncSetup setup(bench, kind, file, nullptr);
  if (!setup.Shown) {
    row.Faults.push_back(Who(kind) + " showed no picture (" + setup.Watched.Player.Diagnosis() + ")");
    return;
  }
  SleepMs(3000); // past the start's settling
  const std::vector<TFlash> flashes = WatchFlashes(bench.X, setup.Watched.Area, 8000);
  // The late beeps are those of the odd seconds, told by the band.
  std::vector<TFlash> late, inStep;
  for (const TFlash &flash : flashes)
    if (flash.Second)
      (*flash.Second % 2 ? late : inStep).push_back(flash);
  const std::vector<double> beeps = setup.Beeps();
  const std::vector<double> lateOffsets = Offsets(late, beeps, row.Faults, Who(kind));
  const std::vector<double> inStepOffsets = Offsets(inStep, beeps, row.Faults, Who(kind));
  if (lateOffsets.empty() || inStepOffsets.empty()) {
    row.Faults.push_back(Who(kind) + " showed too few flashes with their beeps (" + std::to_string(flashes.size()) +
                         " flashes)");
    return;
  }
  Samples(row, kind).push_back(Median(lateOffsets) - Median(inStepOffsets));
  row.Note += Who(kind) + ": late " + Ms(Median(lateOffsets)) + " (" + std::to_string(lateOffsets.size()) +
              "), in step " + Ms(Median(inStepOffsets)) + " (" + std::to_string(inStepOffsets.size()) + "). ";
}
