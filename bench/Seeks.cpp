#include "bench/Seeks.h"

#include "bench/Watched.h"

#include <cstdio>

namespace {

// Each step starts where the one before it aimed, or, with PlaceAt, from
// that second of the file reached by set-up steps first. Where a target
// falls against the key frames decides what a seek costs, so both players
// start each step on the same frame: 2 s, then 3, 13, 73, 68 and 48 s; the
// long step back starts at 130 s (the files are 135 s long).
struct TSeekStep {
  TKeyPress Key;
  int Seconds;
  const char *Name;
  int PlaceAt = -1;
};
const TSeekStep SeekSteps[] = {
    {{XK_c}, 1, "C +1 s", 2},    {{XK_v}, 10, "V +10 s"},   {{XK_c, true}, 60, "Shift+C +60 s"},
    {{XK_x}, -5, "X -5 s"},      {{XK_z}, -20, "Z -20 s"},  {{XK_x, true}, -120, "Shift+X -120 s", 130},
};

constexpr int FramesPerSecond = 30;

TFigureSpec SeekRow(const TMediaFile &file, const TSeekStep &step) {
  return {"P2", std::string(step.Name) + " to the exact frame, " + file.Label + " (ms)", "mpv", TTargetKind::Ratio,
          1.0, 0};
}

std::string StartKey(const TMediaFile &file, int second) { return file.Path.toStdString() + "@" + std::to_string(second); }

// mpv onto `frame` by an absolute seek to its time, and another one a
// frame or two off where that shows a neighbour. Each waits for the picture
// to change (the control socket answers before the seek is done) and rest.
std::optional<TShownFrame> PlaceMpv(TWatchedPlayer &watched, TBandReader &band, int frame) {
  std::optional<TShownFrame> shown = band.Read();
  double aim = frame;
  for (int attempt = 0; attempt < 3 && !(shown && shown->Frame == frame); ++attempt) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", aim / FramesPerSecond);
    const auto before = shown;
    if (!watched.Player.MpvCommand({"seek", seconds, "absolute+exact"}))
      return std::nullopt;
    bool changed = false;
    for (int waited = 0; waited < 15000 && !changed; waited += 2) {
      SleepMs(2);
      changed = band.Read() != before;
    }
    shown = WaitUntilStill(band);
    // Aim again a little off only from a picture this seek brought; one
    // that never came (a slow seek) is waited for by the same aim.
    if (changed && shown)
      aim += frame - shown->Frame;
  }
  return shown;
}

// Puts the player on the frame ours shows at `second` of the file: ours by
// its keys (and the frame it then shows is kept for mpv), mpv on that frame
// (30 a second when ours has not been there in this run).
std::optional<TShownFrame> Place(TBench &bench, TWatchedPlayer &watched, TBandReader &band, const TMediaFile &file,
                                 int second) {
  if (watched.Player.Kind() == TPlayerKind::Mpv) {
    const auto known = bench.StartFrames.find(StartKey(file, second));
    return PlaceMpv(watched, band, known != bench.StartFrames.end() ? known->second : FramesPerSecond * second);
  }
  std::optional<TShownFrame> shown;
  for (const TKeyPress key : TPlayer::OursKeysTo(second))
    shown = PressAndSettle(bench.X, band, key);
  if (shown && shown->File == file.Number)
    bench.StartFrames[StartKey(file, second)] = shown->Frame;
  return shown;
}

} // namespace

void SeekSession(TBench &bench, TPlayerKind kind, const TMediaFile &file) {
  TFigure &first = bench.Results.Row("P2 " + file.Label + SeekSteps[0].Name, SeekRow(file, SeekSteps[0]));
  TWatchedPlayer watched(bench, kind, {file.Path});
  if (!watched.WaitForPicture(bench)) {
    first.Faults.push_back(Who(kind) + " showed no picture of " + file.Label + " (" + watched.Player.Diagnosis() +
                           ")");
    return;
  }
  TBandReader band(bench.X, watched.Area);
  SleepMs(1000); // past the start of playback
  if (!MakePaused(bench, band, true)) {
    first.Faults.push_back(Who(kind) + " did not pause with S");
    return;
  }
  int second = 0;                  // where the step starts, in whole seconds of the file
  std::optional<TShownFrame> shown; // the frame the player shows
  int planned = -1;                // the frame the step should start from; -1: not known
  for (const TSeekStep &step : SeekSteps) {
    TFigure &row = bench.Results.Row("P2 " + file.Label + step.Name, SeekRow(file, step));
    if (step.PlaceAt >= 0)
      second = step.PlaceAt;
    // A step starts from the frame the one before aimed at; for a new
    // start, after a miss, or where ours showed another frame at this
    // second (mpv then goes to ours' frame), the player is put there first.
    const auto known = bench.StartFrames.find(StartKey(file, second));
    const bool elsewhere = kind == TPlayerKind::Mpv && known != bench.StartFrames.end() && shown &&
                           shown->Frame != known->second;
    if (step.PlaceAt >= 0 || !shown || shown->Frame != planned || elsewhere)
      shown = Place(bench, watched, band, file, second);
    if (!shown || shown->File != file.Number) {
      row.Faults.push_back(Who(kind) + " showed " + FrameText(shown) + " at " + std::to_string(second) + " s");
      planned = -1;
      second += step.Seconds;
      continue;
    }
    const auto reference = bench.StartFrames.find(StartKey(file, second));
    if (reference != bench.StartFrames.end() && reference->second != shown->Frame)
      NoteOnce(row, Who(kind) + " started from frame " + std::to_string(shown->Frame) + ", ours from " +
                        std::to_string(reference->second) + ". ");
    const TShownFrame target{file.Number, shown->Frame + FramesPerSecond * step.Seconds};
    const TKeyTiming timing =
        TimeKey(bench.X, band, step.Key, [&](const TShownFrame &s) { return s == target; }, true);
    if (timing.Ms && timing.Settled == target) {
      Samples(row, kind).push_back(*timing.Ms);
    } else {
      // The time to the picture it did show still goes into the row, so
      // that the ratio is there to read; the fault marks the row not met.
      if (timing.FirstMs)
        Samples(row, kind).push_back(*timing.FirstMs);
      row.Faults.push_back(Who(kind) + " missed frame " + std::to_string(target.Frame) + ": showed " +
                           FrameText(timing.First) + " first, rested on " + FrameText(timing.Settled));
    }
    shown = timing.Settled;
    planned = target.Frame;
    second += step.Seconds;
    // Ours' chained steps start from the second it was sent to: record the
    // frame that second shows (its target), for mpv's start there.
    if (kind == TPlayerKind::Ours && shown == target)
      bench.StartFrames[StartKey(file, second)] = target.Frame;
  }
}
