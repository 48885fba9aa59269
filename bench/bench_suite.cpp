// The performance suite: ours against mpv (and against plain C loops for the
// list work), as a user meets them: keys through the X server, pictures read
// back from the screen, processor time and memory from /proc, and the
// quality of the scaled picture against ffmpeg's Lanczos scaling. Each round
// starts every player anew, ours and mpv in turn (who goes first alternates
// by round), so that the load of a shared machine falls on both alike.
// Prints one table of medians. Run it through bench/run, which builds the
// program, makes the media and starts a private X server.

#include "bench/ListFigures.h"
#include "bench/Seeks.h"
#include "bench/Sessions.h"
#include "bench/Smoothness.h"
#include "bench/SoundSync.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

namespace {

struct TArguments {
  QString OursExe, Media;
  QString Pictures; // Q1's screen pictures; empty: a temporary folder
  TBenchOptions Options;
  std::set<std::string> Only; // figure ids; empty: all
};

void Usage() {
  std::fprintf(stderr, "usage: bench_suite --ours PRAVON2 --media DIR [--pictures DIR] [--quick] [--rounds N]\n"
                       "                   [--play-seconds S] [--idle-seconds S] [--cycles N] [--only P1,Q1,...]\n");
}

// Reads the options from left to right, so a later one overrides an earlier one. Bad input throws:
// invalid_argument from here, and invalid_argument or out_of_range from std::stoi. main catches
// both and prints the usage.
TArguments ParseArguments(int argc, char **argv) {
  TArguments parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // Moves i on to the value, so that the loop's own ++i then lands on the next option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc)
        throw std::invalid_argument(name + " needs a value");
      return argv[++i];
    };
    // --quick replaces the whole of Options, so its place matters: "--quick --rounds 3" runs three
    // rounds, while "--rounds 3 --quick" runs one. --cycles is raised to at least 10.
    if (name == "--ours")
      parsed.OursExe = QString::fromStdString(value());
    else if (name == "--media")
      parsed.Media = QString::fromStdString(value());
    else if (name == "--pictures")
      parsed.Pictures = QString::fromStdString(value());
    else if (name == "--quick")
      parsed.Options = {.Rounds = 1, .PlaySeconds = 5, .IdleSeconds = 5, .NextFilePresses = 2, .Cycles = 30,
                        .ListEntries = 100000, .ListPasses = 2};
    else if (name == "--rounds")
      parsed.Options.Rounds = std::stoi(value());
    else if (name == "--play-seconds")
      parsed.Options.PlaySeconds = std::stoi(value());
    else if (name == "--idle-seconds")
      parsed.Options.IdleSeconds = std::stoi(value());
    else if (name == "--cycles")
      parsed.Options.Cycles = std::max(10, std::stoi(value()));
    else if (name == "--only") {
      const std::string list = value();
      // For "P1,Q1" (size 5) the first pass finds the comma at 2, inserts P1 and sets start to 3;
      // the second finds no comma, inserts Q1 and sets start to 6, which ends the loop. An empty
      // piece is inserted too and matches no figure id.
      for (std::size_t start = 0; start <= list.size();) {
        // Without a further comma find gives npos, and min turns that into the end of the list.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        parsed.Only.insert(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else
      throw std::invalid_argument("unknown option " + name);
  }
  if (parsed.OursExe.isEmpty() || parsed.Media.isEmpty())
    throw std::invalid_argument("--ours and --media are needed");
  return parsed;
}

// The format must hold exactly one %s. The flush matters because most of these texts end without a
// newline and should show while the session is still running.
void Progress(const char *format, const std::string &text) {
  std::printf(format, text.c_str());
  std::fflush(stdout);
}

// Runs one session; a player that fails to start or show a window costs
// that session's samples (the table shows them missing), not the run.
template <typename Session> void Attempt(const char *format, const std::string &who, Session &&session) {
  // Printed before the session starts, so a failure message lands right behind the name of the
  // session it belongs to.
  Progress(format, who);
  try {
    session();
  } catch (const std::exception &error) {
    std::printf(" (failed: %s)", error.what());
  }
}

} // namespace

// Exit status: 0 when the results meet all their targets, 1 when they do not, 2 when the arguments
// are unusable or an exception ends the run.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  TArguments arguments;
  try {
    arguments = ParseArguments(argc, argv);
  } catch (const std::exception &error) {
    std::fprintf(stderr, "%s\n", error.what());
    Usage();
    return 2;
  }
  // Ids are compared exactly, including case.
  const auto wanted = [&](const char *id) { return arguments.Only.empty() || arguments.Only.count(id); };
  const auto media = [&](const char *name, const char *label, int number) {
    return TMediaFile{arguments.Media + "/" + name, label, number};
  };
  // hd and hdPcm are the same file under two labels: the label tells which set of figures a
  // session's samples belong to.
  const TMediaFile hd = media("hd.avi", "1080p H.264", 0), hdNext = media("hd-next.avi", "1080p H.264 PCM", 1),
                   hdPcm = media("hd.avi", "1080p H.264 PCM", 0), sd = media("sd.mpg", "720p MPEG-2", 0),
                   hdMp3 = media("hd-mp3.avi", "1080p H.264 MP3", 2),
                   hdMp3Next = media("hd-mp3-next.avi", "1080p H.264 MP3", 3),
                   zoneHd = media("zone-1080.avi", "1920x1080", 0), zoneSd = media("zone-576.avi", "720x576", 0);
  // P2's files, 135 s: the same 1080p pictures with three sound tracks, and 720p MPEG-2.
  const std::vector<TMediaFile> seekFiles = {
      media("seek-hd.avi", "1080p H.264", 0), media("seek-sd.mpg", "720p MPEG-2", 0),
      media("seek-hd-mp3.avi", "1080p H.264 MP3 AVI", 0), media("seek-hd-aac.avi", "1080p H.264 AAC MP4", 0)};
  const TMediaFile smooth = media("smooth.avi", "1080p60 H.264 MP3", 0),
                   smoothBefore = media("smooth-before.avi", "1080p60 H.264 MP3", 1);
  // Q2's files and the copies F steps into.
  const TMediaFile syncHd = media("sync-hd.avi", "1080p H.264 AAC MP4", 0),
                   syncHdNext = media("next-sync-hd.avi", "1080p H.264 AAC MP4", 0),
                   syncSd = media("sync-sd.mpg", "720p MPEG-2 MP2", 0),
                   syncSdNext = media("next-sync-sd.mpg", "720p MPEG-2 MP2", 0),
                   syncCalibration = media("sync-hd-calibration.avi", "1080p H.264 AAC MP4", 0);
  const std::vector<TMediaFile> smallQueue = {media("small1.mpg", "small", 1), media("small2.mpg", "small", 2),
                                              media("small3.mpg", "small", 3)};

  try {
    // Removed with its contents when the try block is left, also by an exception. Q1's pictures
    // therefore outlive the run only when --pictures names a folder.
    QTemporaryDir scratch;
    TBenchX x;
    TResults results;
    TPlayer::WriteMpvInputConf(scratch.path());
    const QString pictures = arguments.Pictures.isEmpty() ? scratch.path() : arguments.Pictures;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(pictures))
      throw std::runtime_error("cannot make " + pictures.toStdString());
    TBench bench{x, {arguments.OursExe, {0, 0, 1296, 800}, {}}, arguments.Options, results, pictures.toStdString(), {}};

    // Has to come before any session with mpv: ours' area becomes the size of mpv's window, so
    // that both scale to the same size. This runs outside Attempt, so a failure here ends the
    // whole run.
    bench.Setup.MpvVideo = MeasureOursVideoArea(bench, hd);
    // A reference into bench.Setup, not a copy.
    const TArea &ours = bench.Setup.MpvVideo;
    std::printf("ours' video area in a 1296x800 window: %dx%d at %d,%d; mpv's window gets that size\n", ours.Width,
                ours.Height, ours.X, ours.Y);
    // Only printed, so that a reader can compare it with ours' area; nothing later uses it.
    const TArea mpv = MeasureMpvVideoArea(bench, hd);
    std::printf("mpv's video area: %dx%d at %d,%d\n", mpv.Width, mpv.Height, mpv.X, mpv.Y);

    for (int round = 1; round <= bench.Options.Rounds; ++round) {
      Progress("round %s:", std::to_string(round));
      // Rounds count from 1: round 1 runs ours and then mpv, round 2 mpv and then ours. With a
      // single round, as under --quick, ours goes first.
      const TPlayerKind order[2] = {round % 2 ? TPlayerKind::Ours : TPlayerKind::Mpv,
                                    round % 2 ? TPlayerKind::Mpv : TPlayerKind::Ours};
      for (const TPlayerKind kind : order) {
        const std::string who = kind == TPlayerKind::Ours ? "ours" : "mpv";
        if (wanted("P1"))
          Attempt(" P1 %s", who, [&] {
            // Both sessions share one Attempt, so if the first throws, the MP3 pair is skipped for
            // this player and round.
            NextFileSession(bench, kind, hdNext, hdPcm);
            NextFileSession(bench, kind, hdMp3Next, hdMp3);
          });
        // One playback session serves several figures, so it runs when any of them is wanted; the
        // last argument tells it whether P5 is among them. With --only P5 this 1080p session still
        // runs, and the 720p one below does not.
        if (wanted("P3") || wanted("P4") || wanted("P5"))
          Attempt(" P3-P5 %s 1080p", who, [&] { PlaybackSession(bench, kind, hd, hdNext, wanted("P5")); });
        if (wanted("P3") || wanted("P4"))
          Attempt(" P3-P4 %s 720p", who, [&] { PlaybackSession(bench, kind, sd, hdNext, false); });
        // Each file has its own Attempt, so a failure with one leaves the others their samples.
        if (wanted("P2"))
          for (const TMediaFile &file : seekFiles)
            Attempt(" P2 %s", who + " " + file.Label, [&] { SeekSession(bench, kind, file); });
        // P5 draws on this idle session as well as on the 1080p playback above.
        if (wanted("P5"))
          Attempt(" P5 %s", who, [&] { IdleSession(bench, kind); });
        if (wanted("Q1"))
          Attempt(" Q1 %s", who, [&] {
            // The two test pictures cover both directions of scaling: 1920x1080 is reduced to fit
            // the video area, 720x576 is enlarged.
            QualitySession(bench, kind, zoneHd, "shrunk");
            QualitySession(bench, kind, zoneSd, "grown");
          });
        if (wanted("P8"))
          for (const bool loaded : {false, true})
            Attempt(" P8 %s", who + (loaded ? " loaded" : " idle"),
                    [&] { SmoothnessSession(bench, kind, smooth, smoothBefore, loaded); });
        // Three separate Attempts: the calibration still runs when a sync session before it has
        // failed.
        if (wanted("Q2")) {
          Attempt(" Q2 %s", who + " 1080p", [&] { SoundSyncSession(bench, kind, syncHd, syncHdNext); });
          Attempt(" Q2 %s", who + " 720p", [&] { SoundSyncSession(bench, kind, syncSd, syncSdNext); });
          Attempt(" Q2 %s", who + " calibration", [&] { SoundSyncCalibration(bench, kind, syncCalibration); });
        }
      }
      // Measured once per round, outside the loop over the players, because it starts no player.
      if (wanted("P6")) {
        Progress(" %s", "P6");
        // Static, so the fixture is built in the first round that gets here and reused by later
        // ones; with P6 not wanted it is never built.
        static const TListFixture fixture = MakeListFixture(scratch.path().toStdString(), bench.Options.ListEntries);
        MeasureListFigures(fixture, bench.Options.ListPasses, results);
      }
      // Ends the line that this round's progress texts have shared.
      std::printf("\n");
    }
    // Runs once, after all rounds, and takes no player kind. Its count comes from --cycles, not
    // from --rounds.
    if (wanted("P7"))
      Attempt("P7: %s next-file cycles\n", std::to_string(bench.Options.Cycles),
              [&] { GrowthSession(bench, smallQueue); });
    results.Print();
    return results.AllMet() ? 0 : 1;
  } catch (const std::exception &error) {
    // Reached by failures outside Attempt, such as in the set-up or in P6; no table is printed
    // then.
    std::fprintf(stderr, "bench: %s\n", error.what());
    return 2;
  }
}
