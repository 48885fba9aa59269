#include "bench/Sessions.h"

#include "bench/PictureQuality.h"
#include "bench/ProcessCost.h"
#include "bench/Watched.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// CPU percent of one core and wake-ups per second over `seconds` of rest.
void MeasureRest(TBench &bench, pid_t pid, TPlayerKind kind, const std::string &what) {
  TFigure &cpu = bench.Results.Row("P5 cpu " + what, {"P5", "idle CPU, " + what + " (% of a core)", "mpv",
                                                      TTargetKind::Absolute, 0.5, 2});
  TFigure &wakes = bench.Results.Row("P5 wake " + what, {"P5", "wake-ups, " + what + " (per s)", "mpv",
                                                         TTargetKind::Absolute, 1.0, 1});
  const double cpu0 = CpuSeconds(pid);
  const long switches0 = ContextSwitches(pid);
  SleepMs(bench.Options.IdleSeconds * 1000);
  const double seconds = bench.Options.IdleSeconds;
  Samples(cpu, kind).push_back(100.0 * (CpuSeconds(pid) - cpu0) / seconds);
  // Threads that end meanwhile take their counts with them; the figure is
  // then a lower bound, and never below zero.
  Samples(wakes, kind).push_back(static_cast<double>(std::max(0L, ContextSwitches(pid) - switches0)) / seconds);
}

// The columns of P4 beside the peak: the player's proportional share
// (PSS) of its pages by kind, read from smaps_rollup at the moment the peak
// is read. Only the anonymous share, memory of the player's own making, has
// a target; the shares of files and of shared memory are shown for reading.
struct TMemoryShare {
  const char *Field;
  TTargetKind Target;
  double Limit;
};
const TMemoryShare MemoryShares[] = {
    {"Pss_Anon", TTargetKind::Ratio, 1.0},
    {"Pss_File", TTargetKind::None, 0},
    {"Pss_Shmem", TTargetKind::None, 0},
};

double KbToMb(long kb) { return static_cast<double>(kb) / 1024.0; }

void MeasureMemory(TBench &bench, pid_t pid, TPlayerKind kind, const TMediaFile &file) {
  TFigure &peak = bench.Results.Row("P4 " + file.Label, {"P4", "peak resident memory, " + file.Label + " (MB)",
                                                         "mpv", TTargetKind::Ratio, 1.2, 0});
  Samples(peak, kind).push_back(KbToMb(StatusKb(pid, "VmHWM")));
  std::vector<std::string> fields;
  for (const TMemoryShare &share : MemoryShares)
    fields.emplace_back(share.Field);
  const std::vector<long> kb = SmapsRollupKb(pid, fields);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TMemoryShare &share = MemoryShares[i];
    TFigure &row = bench.Results.Row("P4 " + fields[i] + " " + file.Label,
                                     {"P4", fields[i] + ", " + file.Label + " (MB)", "mpv",
                                      share.Target, share.Limit, 1});
    if (kb[i] < 0)
      row.Faults.push_back(Who(kind) + ": no " + fields[i] + " in smaps_rollup");
    else
      Samples(row, kind).push_back(KbToMb(kb[i]));
  }
}

} // namespace

TArea MeasureOursVideoArea(TBench &bench, const TMediaFile &file) {
  TWatchedPlayer ours(bench, TPlayerKind::Ours, {file.Path});
  if (!ours.WaitForPicture(bench))
    throw std::runtime_error("ours showed no picture of " + file.Path.toStdString() + " (" +
                             ours.Player.Diagnosis() + ")");
  SleepMs(1000);
  return bench.X.VideoArea(ours.Player.MainWindow());
}

TArea MeasureMpvVideoArea(TBench &bench, const TMediaFile &file) {
  TWatchedPlayer mpv(bench, TPlayerKind::Mpv, {file.Path});
  if (!mpv.WaitForPicture(bench))
    throw std::runtime_error("mpv showed no picture of " + file.Path.toStdString() + " (" +
                             mpv.Player.Diagnosis() + ")");
  return mpv.Area;
}

namespace {

// The navigation keys timed to the first picture they bring: F and A to the
// other file of a two-file queue, D (restart) to the current file's start.
struct TStepKey {
  const char *Id;
  const char *What;
  TKeySym Key;
  double Limit; // ratio to mpv
  bool Restart;
};
const TStepKey StepKeys[] = {
    {"P1", "F to the next file's picture", XK_f, 0.3, false},
    {"P1a", "A to the previous file's picture", XK_a, 0.5, false},
    {"P1d", "D (restart) to the first picture", XK_d, 0.5, true},
};

// Waits until the player shows no window but its main one.
bool WaitForOnlyMainWindow(TBenchX &x, const TPlayer &player, int timeoutMs = 15000) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    if (x.WindowsOf(player.Pid()) == std::vector<TXWindow>{player.MainWindow()})
      return true;
    SleepMs(100);
  }
  return false;
}

} // namespace

void NextFileSession(TBench &bench, TPlayerKind kind, const TMediaFile &current, const TMediaFile &next) {
  TFigure &foreign = bench.Results.Row("P1 foreign " + current.Label,
                                       {"P1", "reads of neither picture after F/A/D, " + current.Label, "mpv",
                                        TTargetKind::Absolute, 0, 0});
  // Ours plays the last file named and wraps to the first; mpv plays the
  // first and steps to the second.
  const QStringList files = kind == TPlayerKind::Ours ? QStringList{next.Path, current.Path}
                                                      : QStringList{current.Path, next.Path};
  TWatchedPlayer watched(bench, kind, files, true);
  if (!watched.WaitForPicture(bench)) {
    foreign.Faults.push_back(Who(kind) + " showed no picture (" + watched.Player.Diagnosis() + ")");
    return;
  }
  TBandReader band(bench.X, watched.Area);
  int foreignReads = 0;
  for (int press = 0; press < bench.Options.NextFilePresses; ++press)
    for (const bool paused : {false, true})
      for (const TStepKey &step : StepKeys) {
        TFigure &row = bench.Results.Row(
            std::string(step.Id) + (paused ? " paused " : " playing ") + current.Label,
            {step.Id, std::string(step.What) + ", " + current.Label + (paused ? ", paused" : ", playing") + " (ms)",
             "mpv", TTargetKind::Ratio, step.Limit, 0});
        SleepMs(1500); // settled, as a viewer would be when pressing the key
        if (!MakePaused(bench, band, paused)) {
          row.Faults.push_back(Who(kind) + " did not " + (paused ? "pause" : "play") + " with S");
          return;
        }
        const auto before = band.Read();
        if (!before) {
          row.Faults.push_back(Who(kind) + " showed no picture before " + step.What);
          return;
        }
        const int other = before->File == current.Number ? next.Number : current.Number;
        const auto wanted = [&](const TShownFrame &s) {
          return step.Restart ? s.File == before->File && s.Frame < before->Frame && s.Frame <= 5 : s.File == other;
        };
        const TKeyTiming timing = TimeKey(bench.X, band, {step.Key}, wanted, false);
        if (!timing.Ms) {
          row.Faults.push_back(Who(kind) + " did not show the wanted picture after " + step.What + ": showed " +
                               FrameText(timing.First));
          return;
        }
        Samples(row, kind).push_back(*timing.Ms);
        foreignReads += timing.ForeignReads;
      }
  Samples(foreign, kind).push_back(foreignReads);
}

void PlaybackSession(TBench &bench, TPlayerKind kind, const TMediaFile &file, const TMediaFile &queueMate,
                     bool pausedIdle) {
  TFigure &cpu = bench.Results.Row("P3 " + file.Label,
                                   {"P3", "CPU per 20 s of playback, " + file.Label + " (s)", "mpv",
                                    TTargetKind::Ratio, 0.85, 2});
  // Ours plays the last file named, mpv the first.
  const QStringList files = kind == TPlayerKind::Ours ? QStringList{queueMate.Path, file.Path}
                                                      : QStringList{file.Path, queueMate.Path};
  TWatchedPlayer watched(bench, kind, files);
  if (!watched.WaitForPicture(bench)) {
    cpu.Faults.push_back(Who(kind) + " showed no picture of " + file.Label + " (" + watched.Player.Diagnosis() +
                         ")");
    return;
  }
  TBandReader band(bench.X, watched.Area);
  const pid_t pid = watched.Player.Pid();
  SleepMs(1000); // past the start of playback
  const auto from = band.Read();
  const double cpu0 = CpuSeconds(pid);
  SleepMs(bench.Options.PlaySeconds * 1000);
  const double used = CpuSeconds(pid) - cpu0;
  const auto to = band.Read();
  Samples(cpu, kind).push_back(used * 20.0 / bench.Options.PlaySeconds);
  MeasureMemory(bench, pid, kind, file);
  // A player that fell behind (or stopped) would cost less for showing less.
  const int expected = 30 * bench.Options.PlaySeconds;
  if (!from || !to || to->Frame - from->Frame < expected * 9 / 10)
    cpu.Faults.push_back(Who(kind) + " went from " + FrameText(from) + " to " + FrameText(to) + " in " +
                         std::to_string(bench.Options.PlaySeconds) + " s");

  if (pausedIdle) {
    PressAndSettle(bench.X, band, {XK_s}); // pause
    SleepMs(2000);
    MeasureRest(bench, pid, kind, "paused");
  }
}

void QualitySession(TBench &bench, TPlayerKind kind, const TMediaFile &file, const std::string &how) {
  TFigure &row = bench.Results.Row("Q1 " + how, {"Q1", "SSIM of luma, " + file.Label + " zone plate " + how, "mpv",
                                                 TTargetKind::Difference, 0.005, 4});
  TScreenPicture picture;
  std::optional<TShownFrame> shown;
  {
    TWatchedPlayer watched(bench, kind, {file.Path});
    if (!watched.WaitForPicture(bench)) {
      row.Faults.push_back(Who(kind) + " showed no picture (" + watched.Player.Diagnosis() + ")");
      return;
    }
    TBandReader band(bench.X, watched.Area);
    SleepMs(2000); // a viewer watches a moment before pausing
    if (!MakePaused(bench, band, true)) {
      row.Faults.push_back(Who(kind) + " did not pause with S");
      return;
    }
    for (const TKeyPress key : watched.Player.KeysToTwoSeconds())
      shown = PressAndSettle(bench.X, band, key);
    // Ours' list of names stands over the picture for a few seconds after
    // the start (a window of its own): the picture is read once it is gone.
    if (!WaitForOnlyMainWindow(bench.X, watched.Player)) {
      row.Faults.push_back(Who(kind) + " kept a window over its picture");
      return;
    }
    picture.Width = watched.Area.Width;
    picture.Height = watched.Area.Height;
    // Read between two reads of the same frame: the picture is that frame's.
    if (!shown || shown->File != file.Number || !bench.X.ReadArea(watched.Area, picture.Pixels) ||
        band.Read() != shown) {
      row.Faults.push_back(Who(kind) + " did not rest on a frame at 2 s (" + FrameText(shown) + ")");
      return;
    }
  }
  const std::string stem = bench.Pictures + "/q1-" + how + "-" + Who(kind);
  SaveScreenPicture(picture, stem + ".ppm");
  SaveLuma(picture, stem + "-luma.pgm");
  // The band at the top of the frame is left out, with a margin for the
  // reach of the scalers' filters.
  Samples(row, kind).push_back(LumaSsim({.Source = file.Path.toStdString(),
                                         .Frame = shown->Frame,
                                         .ShotLuma = stem + "-luma.pgm",
                                         .Width = picture.Width,
                                         .Height = picture.Height,
                                         .SkipTop = picture.Height / 16 + 8,
                                         .Reference = stem + "-reference.pgm"}));
  NoteOnce(row, Who(kind) + " " + std::to_string(picture.Width) + "x" + std::to_string(picture.Height) +
                    ", frame " + std::to_string(shown->Frame) + ". ");
}

void IdleSession(TBench &bench, TPlayerKind kind) {
  TWatchedPlayer watched(bench, kind, {});
  SleepMs(3000); // past the start-up work
  MeasureRest(bench, watched.Player.Pid(), kind, "nothing playing");
}

void GrowthSession(TBench &bench, const std::vector<TMediaFile> &queue) {
  TFigure &row = bench.Results.Row("P7", {"P7", "RSS growth over " + std::to_string(bench.Options.Cycles) +
                                                    " next-file cycles (MB)",
                                          "-", TTargetKind::Absolute, 5.0, 1});
  QStringList files;
  for (const TMediaFile &file : queue)
    files << file.Path;
  TWatchedPlayer watched(bench, TPlayerKind::Ours, files);
  if (!watched.WaitForPicture(bench)) {
    row.Faults.push_back("ours showed no picture (" + watched.Player.Diagnosis() + ")");
    return;
  }
  TBandReader band(bench.X, watched.Area);
  const pid_t pid = watched.Player.Pid();
  SleepMs(2000); // past the start-up, which queues the files named
  long after10 = -1;
  int misses = 0;
  std::string missed;
  for (int cycle = 1; cycle <= bench.Options.Cycles; ++cycle) {
    // Any other file of the queue counts: the cycle is a press that brings
    // up the next picture, whichever file it is.
    const auto before = band.Read();
    const int current = before ? before->File : -1;
    const TKeyTiming timing =
        TimeKey(bench.X, band, {XK_f}, [&](const TShownFrame &s) { return s.File != current; }, false, 10000);
    if (!timing.Ms) {
      ++misses;
      missed.append(" ").append(std::to_string(cycle)).append(" (").append(FrameText(timing.Before)).append(")");
    }
    if (cycle == 10) {
      SleepMs(1000);
      after10 = StatusKb(pid, "VmRSS");
    }
  }
  SleepMs(1000);
  const long afterAll = StatusKb(pid, "VmRSS");
  if (after10 < 0 || afterAll < 0) {
    row.Faults.push_back("no resident memory figure (the player ended?)");
    return;
  }
  row.Ours.push_back(static_cast<double>(afterAll - after10) / 1024.0);
  row.Note = "RSS after 10 cycles " + std::to_string(after10 / 1024) + " MB, after " +
             std::to_string(bench.Options.Cycles) + " " + std::to_string(afterAll / 1024) + " MB";
  if (misses)
    row.Faults.push_back(std::to_string(misses) + " cycles showed no picture of the next file within 10 s:" +
                         missed);
}
