// How long a file takes to show its first picture: from the start of what the
// playback controller does for a file (activate the graph, clear it, render the
// file, set the volume, play) to the first frame reaching the video sink. Run
// for a small 320x240 MPEG-1 file and a 1080p 30 s H.264 AVI, median of several
// runs, against mpv as a peer.
//
// Fairness: both sides are timed inside the player, from the moment it starts
// on the file to the first frame handed to a software X11 video output, so
// neither pays for process start-up or library loading (our GStreamer
// registry is loaded by an untimed warm-up run; mpv's start-up comes before
// its "Opening" log line). Ours includes building the pipeline and probing the
// sinks, as the first file of a session does; mpv's includes creating its video
// output. mpv runs with --vo=x11 (software scaling, like our ximagesink under
// an X server without Xv), --ao=null (no audio device is assumed, like our
// clocked fakesink), no config, no scripts, and the same 640x360 window; its
// times come from its own log clock (--msg-time): the "Opening" line to "first
// video frame after restart shown".

#include "media/gst/uGstFilterGraph.h"
#include "media/uMediaError.h"
#include "media/uVideoWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int Runs = 7;
constexpr int WindowWidth = 640, WindowHeight = 360;

using Clock = std::chrono::steady_clock;

struct TBenchFile {
  QString name;
  QString description;
  QStringList ffmpegArguments; // inputs and encoding, before the output name
};

const TBenchFile Files[] = {
    {"small.mpg", "320x240 MPEG-1, 3 s",
     {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
      "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "mpeg1video", "-b:v", "800k",
      "-c:a", "mp2", "-muxpreload", "0", "-muxdelay", "0"}},
    {"hd.avi", "1920x1080 H.264 AVI, 30 s",
     {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=30", "-f", "lavfi", "-i",
      "sine=frequency=440:sample_rate=48000:duration=30", "-c:v", "libx264", "-preset",
      "veryfast", "-pix_fmt", "yuv420p", "-g", "60", "-c:a", "libmp3lame", "-b:a", "128k"}},
};

void RunEventsFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

double Median(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool MakeMedia(const QString &dir, const TBenchFile &file) {
  const QString path = dir + "/" + file.name;
  const QString partial = dir + "/partial-" + file.name; // same extension: same format
  if (QFileInfo::exists(path))
    return true;
  std::printf("generating %s (%s)...\n", qPrintable(file.name), qPrintable(file.description));
  std::fflush(stdout);
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} +
                             file.ffmpegArguments + QStringList{partial});
  if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
    std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
    return false;
  }
  return QFile::rename(partial, path);
}

// One start of the file on our graph; milliseconds to the first frame.
std::optional<double> TimeOurs(TGstFilterGraph &graph, std::atomic<int64_t> &firstFrame,
                               const QString &path) {
  graph.SetActive(false);
  RunEventsFor(50);
  firstFrame = 0;
  const int64_t start = Clock::now().time_since_epoch().count();
  try {
    graph.SetActive(true);
    graph.ClearGraph();
    graph.RenderFile(path.toStdString());
    graph.SetVolume(10000);
    graph.Play();
  } catch (const EDirectShowException &error) {
    std::fprintf(stderr, "render failed: %s\n", error.what());
    return std::nullopt;
  }
  QElapsedTimer limit;
  limit.start();
  while (firstFrame == 0 && limit.elapsed() < 30000)
    RunEventsFor(1);
  if (firstFrame == 0)
    return std::nullopt;
  RunEventsFor(200); // let it play a little, as a viewer would see it
  return std::chrono::duration<double, std::milli>(Clock::duration(firstFrame - start)).count();
}

// One run of mpv; milliseconds from its "Opening" line to its first shown frame.
std::optional<double> TimeMpv(const QString &path) {
  QProcess mpv;
  mpv.setProcessChannelMode(QProcess::MergedChannels);
  mpv.start("mpv", {"--no-config", "--load-scripts=no", "--ao=null", "--vo=x11", "--frames=1",
                    "--osd-level=0", "--msg-time", "-v",
                    QString("--geometry=%1x%2").arg(WindowWidth).arg(WindowHeight), path});
  if (!mpv.waitForStarted(5000) || !mpv.waitForFinished(60000))
    return std::nullopt;
  static const QRegularExpression stamp(R"(^\[\s*([0-9.]+)\])");
  std::optional<double> opening, shown;
  for (const QByteArray &raw : mpv.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    const auto match = stamp.match(line);
    if (!match.hasMatch())
      continue;
    const double at = match.captured(1).toDouble() * 1000.0;
    if (!opening && line.contains("Opening " + path))
      opening = at;
    if (!shown && line.contains("first video frame after restart shown"))
      shown = at;
  }
  if (!opening || !shown)
    return std::nullopt;
  return *shown - *opening;
}

void PrintRuns(const char *who, const std::vector<double> &runs) {
  std::printf("  %-5s median %8.1f ms   runs:", who, Median(runs));
  for (double run : runs)
    std::printf(" %.1f", run);
  std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  const QString media = PRAVON_BENCH_MEDIA_DIR;
  QDir().mkpath(media);

  QWidget host;
  host.resize(WindowWidth + 20, WindowHeight + 20);
  auto *video = new TVideoWindow(&host);
  video->setGeometry(0, 0, WindowWidth, WindowHeight);
  TGstFilterGraph graph;
  std::atomic<int64_t> firstFrame{0};
  graph.SetFrameObserver([&firstFrame](int64_t) {
    int64_t none = 0;
    firstFrame.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
  });
  video->SetFilterGraph(&graph);
  host.show();
  RunEventsFor(300);

  std::printf("first frame after starting a file (median of %d runs)\n", Runs);
  int failures = 0;
  for (const TBenchFile &file : Files) {
    if (!MakeMedia(media, file))
      return 1;
    const QString path = media + "/" + file.name;
    std::printf("%s:\n", qPrintable(file.description));

    // Warm-up, not timed: plug-ins, font and disk caches.
    TimeOurs(graph, firstFrame, path);
    TimeMpv(path);
    // Alternating, so that the load of a shared machine falls on both alike.
    std::vector<double> ours, theirs;
    for (int i = 0; i < Runs; ++i) {
      if (auto ms = TimeOurs(graph, firstFrame, path))
        ours.push_back(*ms);
      else
        ++failures;
      if (auto ms = TimeMpv(path))
        theirs.push_back(*ms);
    }
    PrintRuns("ours", ours);
    if (theirs.empty()) {
      std::printf("  mpv   not available or gave no timing\n");
      continue;
    }
    PrintRuns("mpv", theirs);
    std::printf("  ratio ours/mpv %.2f\n", Median(ours) / Median(theirs));
  }
  graph.SetActive(false);
  video->SetFilterGraph(nullptr);
  return failures ? 1 : 0;
}
