// The GStreamer graph against real media files, drawing into a real window
// on the private X server of the tests.

#include "media/gst/uGstElements.h"
#include "media/gst/uGstError.h"
#include "media/gst/uGstFilterGraph.h"
#include "media/gst/uGstFirstPicture.h"
#include "media/uMediaError.h"
#include "media/uVideoWindow.h"

#include <gst/gst.h> // only for the error domains and codes of the mapping table

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/Wait.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int64_t UnitsPerSecond = 10'000'000; // 100-ns units

std::string Media(const std::string &name) { return std::string(PRAVON_TEST_MEDIA_DIR) + "/" + name; }

// Lets Qt deliver queued calls (the bus pump's wake-ups) while waiting.
void RunEventsFor(int ms) { ::RunEventsFor(std::chrono::milliseconds(ms)); }

// Waits (running events) until `done` holds; false after `ms` without it.
bool WaitFor(const std::function<bool()> &done, int ms = 8000) {
  return WaitUntil(done, std::chrono::milliseconds(ms), true);
}

// Resident memory of this process in KiB, from /proc/self/status.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6));
  return -1;
}

double Seconds(int64_t units) { return static_cast<double>(units) / UnitsPerSecond; }

// Records the notices of the graph it is bound to while it lives.
class TRecordingClient : public TGraphClient {
public:
  explicit TRecordingClient(TFilterGraph &graph) : FGraph(graph) { FGraph.Attach(this); }
  ~TRecordingClient() override { FGraph.Detach(this); }
  void GraphNotice(TFilterGraph &, TGraphNotice notice) override { notices.push_back(notice); }
  std::vector<TGraphNotice> notices;

private:
  TFilterGraph &FGraph;
};

// Resident memory must not have grown by what a leaked pipeline or decoder set
// costs (megabytes per cycle) since `before`.
void ExpectNoGrowth(long before) {
#ifdef __SANITIZE_ADDRESS__
  // AddressSanitizer keeps freed memory resident (its quarantine), so the
  // figure means nothing there; LeakSanitizer checks the cycles instead.
  GTEST_SKIP() << "resident size is not comparable under AddressSanitizer";
#endif
  ASSERT_GT(before, 0);
  EXPECT_LT(ResidentKiB() - before, 20 * 1024);
}

// A main window with the video area at its top-left corner, 400x300, and the
// graph bound to it and active. The pictures are read back from the screen,
// which test programs running at the same time share: the window stands in
// the upper right of the 1920x1200 screen, where none of them puts a window
// (they use the default places near the top-left corner and the centre).
class GstGraphTest : public ::testing::Test {
protected:
  void SetUp() override {
    host.setGeometry(1400, 40, 480, 360);
    video = new TVideoWindow(&host);
    video->setGeometry(0, 0, 400, 300);
    video->SetFilterGraph(&graph);
    host.show();
    ASSERT_TRUE(WaitFor([&] { return video->isVisible(); }));
    RunEventsFor(100);
    graph.SetActive(true);
  }
  void TearDown() override {
    graph.SetActive(false);
    RunEventsFor(20); // wake-ups still queued for the released pipeline
  }

  // What the playback controller does to start a file.
  void PlayMovie(const std::string &name) {
    graph.ClearGraph();
    graph.RenderFile(Media(name));
    graph.SetVolume(10000);
    graph.Play();
  }
  double Position() {
    int64_t position = -1;
    EXPECT_TRUE(graph.GetCurrentPosition(position));
    return Seconds(position);
  }
  // Waits until the position moved past `seconds` (the graph runs).
  bool WaitPast(double seconds) {
    return WaitFor([&] {
      int64_t position = -1;
      return graph.GetCurrentPosition(position) && Seconds(position) > seconds;
    });
  }
  QImage Grab() const {
    return QGuiApplication::primaryScreen()->grabWindow(video->winId()).toImage();
  }

  QWidget host;
  TVideoWindow *video = nullptr; // owned by host
  TGstFilterGraph graph;
};

bool IsBlack(QRgb pixel) { return qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16; }

// Whether the test pattern covers the image to its edges. Points on every edge
// where the pattern (ffmpeg's testsrc) has colour: its top and bottom in the
// middle, the right-hand corners (white) and the left edge in the rainbow band
// at four fifths of the height. A picture shown at its own size or with
// borders keeping its proportions leaves some of them black.
bool PictureFillsArea(const QImage &image) {
  if (image.isNull())
    return false;
  const int w = image.width(), h = image.height();
  const QPoint edges[] = {{w / 2, 3}, {w / 2, h - 4}, {w - 4, 3}, {w - 4, h - 4}, {3, h * 4 / 5}};
  for (const QPoint &at : edges)
    if (IsBlack(image.pixel(at)))
      return false;
  return true;
}

// ---------------------------------------------------------------------------
// The error-code table and the message form.

struct TCodeCase {
  GQuark domain;
  int code;
  uint32_t expected;
};

TEST(MediaErrorCodes, GStreamerErrorsMapToTheTable) {
  const TCodeCase cases[] = {
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, 0x80070002},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, 0x80070005},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_AUTHORIZED, 0x80070005},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND, 0x80040265},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE, 0x80040265},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, 0x8004022F},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_DEMUX, 0x8004022F},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT, 0x8004022F},
      {GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND, 0x80040218},
      {GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN, 0x80040218},
      // Not in the table: a plain failure.
      {GST_CORE_ERROR, GST_CORE_ERROR_STATE_CHANGE, 0x80004005},
      {GST_LIBRARY_ERROR, GST_LIBRARY_ERROR_INIT, 0x80004005},
      {GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NO_SPACE_LEFT, 0x80004005},
      // The same code number in another domain is another error.
      {GST_CORE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, 0x80004005},
      {g_quark_from_static_string("some-other-domain"), 1, 0x80004005},
  };
  for (const TCodeCase &c : cases) {
    SCOPED_TRACE(std::string(g_quark_to_string(c.domain)) + " " + std::to_string(c.code));
    EXPECT_EQ(MediaErrorCode(c.domain, c.code), c.expected);
  }
}

TEST(MediaErrorCodes, MessageIsTextCutTo255BytesThenTheCode) {
  struct TCase {
    std::string text;
    uint32_t code;
    std::string expected;
  };
  const std::string a254(254, 'a'), a253(253, 'a');
  const TCase cases[] = {
      {"Resource not found.", 0x80070002, "Resource not found. ($80070002)."},
      {"", 0x8004022F, " ($8004022F)."},
      {std::string(255, 'x'), 0x80004005, std::string(255, 'x') + " ($80004005)."},
      {std::string(300, 'x'), 0x80004005, std::string(255, 'x') + " ($80004005)."},
      // A character that would straddle byte 255 is left out whole.
      {a254 + "\xC3\xA9" + "tail", 0x80040265, a254 + " ($80040265)."},           // é, 2 bytes
      {a253 + "\xE6\x97\xA5" + "tail", 0x80040265, a253 + " ($80040265)."},       // 日, 3 bytes
      {a253 + "\xC3\xA9" + "tail", 0x80040265, a253 + "\xC3\xA9" + " ($80040265)."}, // fits
  };
  for (const TCase &c : cases) {
    const EDirectShowException error(c.text, c.code);
    EXPECT_EQ(error.what(), c.expected);
    EXPECT_EQ(error.Code(), c.code);
  }
}

TEST(MediaErrorCodes, GErrorGivesItsOwnTextAndTheCode) {
  GError error{GST_STREAM_ERROR, GST_STREAM_ERROR_TYPE_NOT_FOUND,
               const_cast<gchar *>("Could not determine type of stream.")};
  const EDirectShowException raised = MediaError(error);
  EXPECT_STREQ(raised.what(), "Could not determine type of stream. ($80040265).");
  EXPECT_EQ(raised.Code(), media_code::NotMediaFile);
}

// ---------------------------------------------------------------------------
// Rendering and playing.

class GstGraphFormats : public GstGraphTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(GstGraphFormats, RendersAndPlaysInRealTime) {
  graph.ClearGraph();
  graph.RenderFile(Media(GetParam()));
  int64_t duration = 0;
  ASSERT_TRUE(graph.GetDuration(duration));
  EXPECT_NEAR(Seconds(duration), 3.0, 0.3);
  EXPECT_NEAR(Position(), 0.0, 0.05); // prerolled at the start, not running

  graph.Play();
  ASSERT_TRUE(WaitPast(0.1));
  QElapsedTimer wall;
  wall.start();
  const double from = Position();
  RunEventsFor(1500);
  const double moved = Position() - from;
  const double elapsed = wall.elapsed() / 1000.0;
  // Real time, not as fast as it can decode (no audio device here: the clock
  // must still be kept). A sanity bound, not a speed measurement.
  EXPECT_GT(moved, elapsed * 0.5);
  EXPECT_LT(moved, elapsed * 1.5);
}

INSTANTIATE_TEST_SUITE_P(Files, GstGraphFormats,
                         ::testing::Values("clip.mpg", "clip.avi", "clip.wmv"));

TEST_F(GstGraphTest, MpegProgramStreamsLastToTheEndOfTheLastFrame) {
  // Made exactly 3 s and 60 s long; the demuxer on its own counts from the
  // first to the last time stamp, a frame or two less.
  const std::pair<const char *, double> cases[] = {{"clip.mpg", 3.0}, {"minute.mpg", 60.0}};
  for (const auto &[file, seconds] : cases) {
    SCOPED_TRACE(file);
    graph.ClearGraph();
    graph.RenderFile(Media(file));
    TRecordingClient recorder(graph);
    int64_t duration = 0, stop = 0;
    // The first ask starts the measurement of the end; its answer comes later,
    // and the bound components are told (a paused track bar reads it then).
    ASSERT_TRUE(graph.GetDuration(duration));
    ASSERT_TRUE(WaitFor([&] { return !graph.LengthPending(); }));
    EXPECT_EQ(recorder.notices, std::vector<TGraphNotice>{TGraphNotice::LengthKnown});
    ASSERT_TRUE(graph.GetDuration(duration));
    EXPECT_GE(Seconds(duration), seconds);
    EXPECT_LT(Seconds(duration), seconds + 0.1);
    ASSERT_TRUE(graph.GetStopPosition(stop));
    EXPECT_EQ(stop, duration) << "seeks in proportion go by the same length";
  }
}

TEST_F(GstGraphTest, PauseHoldsThePositionAndPlayResumes) {
  PlayMovie("long.mpg");
  ASSERT_TRUE(WaitPast(0.5));
  graph.Pause();
  RunEventsFor(300);
  const double paused = Position();
  RunEventsFor(1000);
  EXPECT_NEAR(Position(), paused, 0.01);

  graph.Play();
  EXPECT_TRUE(WaitPast(paused + 0.3));
}

// A seek keeps the state: a paused graph stays paused, a running one runs on.
class GstGraphSeek : public GstGraphTest, public ::testing::WithParamInterface<bool> {};

TEST_P(GstGraphSeek, SeekMovesThePositionAndKeepsTheState) {
  const bool running = GetParam();
  PlayMovie("long.mpg");
  ASSERT_TRUE(WaitPast(0.2));
  if (!running)
    graph.Pause();

  ASSERT_TRUE(graph.SetCurrentPosition(50 * UnitsPerSecond));
  ASSERT_TRUE(WaitFor([&] { return Position() >= 49.9; }));
  EXPECT_LT(Position(), 51.0);
  RunEventsFor(1000);
  if (running)
    EXPECT_GT(Position(), 50.5);
  else
    EXPECT_NEAR(Position(), 50.0, 0.05); // accurate, and still paused
}

INSTANTIATE_TEST_SUITE_P(State, GstGraphSeek, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Running" : "Paused"; });

// A program stream has no index, and its demuxer starts reading at the
// target: an exact seek must still show the target's picture first, not the
// next key frame's. Targets in the middle of picture groups (25 frames a
// second, a key frame every 12), and one nearer the start than the lead.
TEST_F(GstGraphTest, ExactSeekInAProgramStreamShowsTheTargetPictureFirst) {
  graph.SetActive(false);
  std::mutex lock;
  std::vector<int64_t> shown; // positions of the pictures reaching the sink
  graph.SetFrameObserver([&](int64_t position) {
    std::lock_guard guard(lock);
    shown.push_back(position);
  });
  graph.SetActive(true);
  graph.ClearGraph();
  graph.RenderFile(Media("long.mpg"));
  graph.Pause();
  for (const double target : {50.52, 31.04, 77.88, 0.2}) {
    SCOPED_TRACE(target);
    {
      std::lock_guard guard(lock);
      shown.clear();
    }
    ASSERT_TRUE(graph.SetCurrentPosition(static_cast<int64_t>(target * UnitsPerSecond)));
    ASSERT_TRUE(WaitFor([&] {
      std::lock_guard guard(lock);
      return !shown.empty();
    }));
    std::lock_guard guard(lock);
    EXPECT_NEAR(Seconds(shown.front()), target, 0.02);
  }
}

// A first picture made ahead (scaled by the output's scaler, kept as YUV
// and converted when shown) is the output's own first picture to the pixel:
// when the file then plays, nothing on the screen changes. Files that state
// no colour matrix (the MPEG-2 and MPEG-4 of SD, an HD Matroska file), in a
// small area and in one taller than 576 rows, where the matrix GStreamer
// guesses from the area's size is not the one it guesses from the
// picture's; and a phone video that the track matrix turns, shown upright.
// One case for each area, its files in turn: the areas lie apart from each
// other and from where the other cases of this fixture, running at the same
// time in processes of their own, show their pictures.
struct TPreparedArea {
  const char *name;
  QRect place; // of the video area on the screen
};

class GstPreparedPicture : public GstGraphTest, public ::testing::WithParamInterface<TPreparedArea> {};

// Red, green (lime), blue and white quarters, in reading order.
bool ShowsUprightQuarters(const QImage &image) {
  const QRgb quarters[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
  for (int quarter = 0; quarter < 4; ++quarter) {
    const QRgb pixel = image.pixel(image.width() * (1 + 2 * (quarter % 2)) / 4,
                                   image.height() * (1 + 2 * (quarter / 2)) / 4);
    if (std::abs(qRed(pixel) - qRed(quarters[quarter])) > 40 ||
        std::abs(qGreen(pixel) - qGreen(quarters[quarter])) > 40 ||
        std::abs(qBlue(pixel) - qBlue(quarters[quarter])) > 40)
      return false;
  }
  return true;
}

TEST_P(GstPreparedPicture, IsTheOutputsFirstPicture) {
  const QRect place = GetParam().place;
  host.setGeometry(place);
  video->setGeometry(0, 0, place.width(), place.height());
  ASSERT_TRUE(WaitFor([&] { return video->mapToGlobal(QPoint(0, 0)) == place.topLeft(); }));
  RunEventsFor(100);
  graph.SetActive(false);
  std::atomic<int> frames{0};
  graph.SetFrameObserver([&](int64_t) { ++frames; });
  graph.SetActive(true);
  for (const std::string name :
       {"clip.mpg", "clip.avi", "clip.wmv", "untagged-sd.mpg", "untagged-hd.mkv", "turned-90.mp4"}) {
    SCOPED_TRACE(name);
    graph.ClearGraph();
    std::optional<bool> decoded;
    TGstFirstPicture picture(Media(name), video->width(), video->height(), [&](bool ok) { decoded = ok; });
    ASSERT_TRUE(WaitFor([&] { return decoded.has_value(); }, 20000));
    ASSERT_TRUE(*decoded);
    ASSERT_TRUE(picture.Show(video->winId()));
    const auto shown = [&](const QImage &image) {
      return name.starts_with("turned") ? ShowsUprightQuarters(image) : PictureFillsArea(image);
    };
    QImage prepared;
    ASSERT_TRUE(WaitFor([&] { return shown(prepared = Grab()); }))
        << (name.starts_with("turned") ? "the prepared picture is not upright" : "the prepared picture does not fill the area");
    ASSERT_EQ(prepared.size(), video->size());

    frames = 0;
    // Returns once the sink has its first picture, which it draws before it
    // says so.
    graph.RenderFile(Media(name));
    graph.Pause();
    ASSERT_TRUE(WaitFor([&] { return frames > 0; }));
    int differing = -1;
    EXPECT_TRUE(WaitFor(
        [&] {
          const QImage shown = Grab();
          if (shown.size() != prepared.size())
            return false;
          differing = 0;
          for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
              differing += shown.pixel(x, y) != prepared.pixel(x, y);
          return differing == 0;
        },
        3000))
        << differing << " pixels differ of " << prepared.width() << "x" << prepared.height();
  }
}

INSTANTIATE_TEST_SUITE_P(Areas, GstPreparedPicture,
                         ::testing::Values(TPreparedArea{"small", QRect(900, 40, 400, 300)},
                                           TPreparedArea{"tall", QRect(1730, 420, 180, 620)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GstGraphTest, StopPositionIsTheEndWhenNoneWasSet) {
  PlayMovie("long.mpg");
  int64_t stop = 0, duration = 0;
  ASSERT_TRUE(graph.GetStopPosition(stop));
  ASSERT_TRUE(graph.GetDuration(duration));
  EXPECT_NEAR(Seconds(stop), 100.5, 0.1);
  EXPECT_NEAR(Seconds(duration), 100.5, 0.1);

  // A seek leaves it where it was.
  ASSERT_TRUE(graph.SetCurrentPosition(10 * UnitsPerSecond));
  RunEventsFor(200);
  ASSERT_TRUE(graph.GetStopPosition(stop));
  EXPECT_NEAR(Seconds(stop), 100.5, 0.1);
}

TEST_F(GstGraphTest, OneSecondStepMovesThePicture) {
  graph.ClearGraph();
  graph.RenderFile(Media("long.mpg"));
  graph.Pause();
  // The first picture is drawn before the render returns; the seek's one
  // picture replaces it.
  QImage first;
  ASSERT_TRUE(WaitFor([&] { return PictureFillsArea(first = Grab()); }));
  ASSERT_TRUE(graph.SetCurrentPosition(30 * UnitsPerSecond));
  QImage before;
  ASSERT_TRUE(WaitFor([&] { return (before = Grab()) != first; })) << "the seek to 30 s showed nothing new";
  ASSERT_TRUE(PictureFillsArea(before));

  ASSERT_TRUE(graph.SetCurrentPosition(31 * UnitsPerSecond));
  // The test pattern's frame counter and moving parts change within a second.
  EXPECT_TRUE(WaitFor([&] { return Grab() != before; }));
}

TEST_F(GstGraphTest, PictureFillsTheWholeVideoArea) {
  // 320x240 into areas larger and smaller than the picture (scaled after
  // conversion, or in YUV before it), one way and back: the picture is
  // stretched to the area, never letterboxed, and follows the area's size.
  PlayMovie("long.mpg");
  EXPECT_TRUE(WaitFor([&] { return PictureFillsArea(Grab()); }))
      << "black edges in a 400x300 area";
  for (const QSize area : {QSize(480, 200), QSize(160, 100), QSize(300, 260), QSize(400, 300)}) {
    video->resize(area);
    EXPECT_TRUE(WaitFor([&] {
      const QImage image = Grab();
      return image.size() == area && PictureFillsArea(image);
    })) << "black edges after resizing to " << area.width() << "x" << area.height();
  }
}

TEST_F(GstGraphTest, PausedPictureFollowsTheArea) {
  // A paused sink gets no new frames by itself, yet the picture must be drawn
  // again at the new size rather than left at the old one.
  graph.ClearGraph();
  graph.RenderFile(Media("long.mpg"));
  graph.Pause();
  ASSERT_TRUE(WaitFor([&] { return PictureFillsArea(Grab()); }));
  const double paused = Position();

  video->resize(480, 200);
  EXPECT_TRUE(WaitFor([&] {
    const QImage image = Grab();
    return image.size() == QSize(480, 200) && PictureFillsArea(image);
  }));
  RunEventsFor(300);
  EXPECT_NEAR(Position(), paused, 0.05); // redrawn, not moved on
}

TEST_F(GstGraphTest, PausedPictureComesBackWhereItWasCovered) {
  // The sinks watch no window events of their own: the video window's paint
  // event must bring the paused picture back.
  graph.ClearGraph();
  graph.RenderFile(Media("long.mpg"));
  graph.Pause();
  ASSERT_TRUE(WaitFor([&] { return PictureFillsArea(Grab()); }));
  {
    QWidget cover;
    cover.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover.setGeometry(QRect(video->mapToGlobal(QPoint(0, 0)), video->size()));
    cover.setStyleSheet("background: black");
    cover.show();
    ASSERT_TRUE(WaitFor([&] { return !PictureFillsArea(Grab()); })) << "the cover never showed";
  }
  EXPECT_TRUE(WaitFor([&] { return PictureFillsArea(Grab()); })) << "the uncovered area stayed empty";
}

// What reaches GStreamer, read from the pipeline's own volume control rather
// than from the graph: the level is v - 10000 hundredths of a dB, 0 silence.
TEST_F(GstGraphTest, VolumeReachesThePipelineAndReadsBackExactly) {
  PlayMovie("clip.mpg");
  const struct {
    int volume;
    double decibels;
  } cases[] = {{400, -96.0}, {10000, 0.0}, {9999, -0.01}, {5000, -50.0}, {1, -99.99}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.volume);
    graph.SetVolume(c.volume);
    // (GStreamer keeps the level in single precision.)
    const auto applied = graph.AppliedVolume();
    const double linear = std::pow(10.0, c.decibels / 20.0);
    EXPECT_NEAR(applied.Decibels, c.decibels, 1e-5);
    EXPECT_NEAR(applied.Linear, linear, linear * 1e-6);
    EXPECT_EQ(graph.Volume(), c.volume) << "read back exactly, not through a dB round trip";
  }
  graph.SetVolume(0);
  EXPECT_EQ(graph.AppliedVolume().Linear, 0.0) << "the bottom of the scale is silence, not -100 dB";
  EXPECT_EQ(graph.Volume(), 0);

  graph.SetVolume(400);
  for (int outside : {-1, 10001}) {
    graph.SetVolume(outside);
    EXPECT_NEAR(graph.AppliedVolume().Decibels, -96.0, 1e-5) << outside << " reached the pipeline";
    EXPECT_EQ(graph.Volume(), 400) << outside << " was applied";
  }
}

TEST_F(GstGraphTest, NewGraphStartsAtFullVolume) {
  graph.SetVolume(400);
  graph.SetActive(false);
  EXPECT_EQ(graph.Volume(), 0); // no graph
  graph.SetActive(true);
  EXPECT_EQ(graph.Volume(), 10000);
  EXPECT_NEAR(graph.AppliedVolume().Linear, 1.0, 1e-6);
}

// ---------------------------------------------------------------------------
// Failures.

// Checks the message form "<text> ($XXXXXXXX)." and that it carries `code`.
void ExpectMediaError(const EDirectShowException &error, uint32_t code) {
  static const std::regex form(R"(^.+ \(\$([0-9A-F]{8})\)\.$)");
  std::cmatch match;
  ASSERT_TRUE(std::regex_match(error.what(), match, form)) << error.what();
  EXPECT_EQ(std::stoul(match[1].str(), nullptr, 16), code) << error.what();
  EXPECT_EQ(error.Code(), code);
}

TEST_F(GstGraphTest, RenderFailuresCarryTheirCode) {
  const struct {
    const char *file;
    uint32_t code;
  } cases[] = {
      {"notes.avi", 0x80040265},          // a text file named .avi: not a media file
      {"no such file.mpg", 0x80070002},   // missing (the controller checks first)
      {".", 0x80070005},                  // a folder cannot be opened as a file
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    try {
      graph.RenderFile(Media(c.file));
      ADD_FAILURE() << "rendered";
    } catch (const EDirectShowException &error) {
      ExpectMediaError(error, c.code);
    }
  }
}

TEST(GstElements, MissingElementIsAMissingPlugIn) {
  const TGstFilterGraph initialises; // GStreamer, as the program's graph does
  try {
    MakeElement("pravon-no-such-element");
    FAIL() << "made an element that does not exist";
  } catch (const EDirectShowException &error) {
    ExpectMediaError(error, 0x80040218);
  }
}

TEST_F(GstGraphTest, FailedRenderLeavesAnEmptyGraphThatStillWorks) {
  PlayMovie("long.mpg");
  ASSERT_TRUE(WaitPast(0.2));
  graph.ClearGraph();
  EXPECT_THROW(graph.RenderFile(Media("notes.avi")), EDirectShowException);

  // The previous file no longer plays; running the empty graph does nothing.
  EXPECT_NO_THROW(graph.Play());
  EXPECT_NO_THROW(graph.Pause());
  int64_t position = 0;
  EXPECT_FALSE(graph.GetCurrentPosition(position));
  EXPECT_FALSE(graph.SetCurrentPosition(UnitsPerSecond));

  // And the next file plays.
  PlayMovie("clip.avi");
  EXPECT_TRUE(WaitPast(0.3));
}

TEST_F(GstGraphTest, ClearGraphThenPlayDoesNothing) {
  PlayMovie("clip.mpg");
  ASSERT_TRUE(WaitPast(0.2));
  graph.ClearGraph();
  EXPECT_NO_THROW(graph.Play());
  RunEventsFor(300);
  int64_t position = 0, duration = 0;
  EXPECT_FALSE(graph.GetCurrentPosition(position));
  EXPECT_FALSE(graph.GetDuration(duration));
  EXPECT_NO_THROW(graph.Stop());
}

TEST_F(GstGraphTest, RelativePathResolvesAgainstTheCurrentDirectory) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(PRAVON_TEST_MEDIA_DIR);
  EXPECT_NO_THROW(graph.RenderFile("clip.wmv"));
  std::filesystem::current_path(previous);
  int64_t duration = 0;
  EXPECT_TRUE(graph.GetDuration(duration));
}

TEST_F(GstGraphTest, FileWhoseVideoHasNoDecoderPlaysItsSound) {
  // clip.avi with its video four-character code made unknown: no decoder takes
  // the video, the audio still plays, and that is a rendered file.
  std::ifstream in(Media("clip.avi"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t replaced = 0;
  for (size_t at = bytes.find("FMP4"); at != std::string::npos; at = bytes.find("FMP4", at)) {
    bytes.replace(at, 4, "ZZZZ");
    ++replaced;
  }
  ASSERT_GT(replaced, 0u) << "clip.avi has no FMP4 tag to change";
  const QTemporaryDir folder; // below $TMPDIR, gone with the test
  ASSERT_TRUE(folder.isValid());
  const std::string path = folder.filePath("no-video-decoder.avi").toStdString();
  std::ofstream(path, std::ios::binary) << bytes;

  graph.ClearGraph();
  ASSERT_NO_THROW(graph.RenderFile(path));
  graph.Play();
  EXPECT_TRUE(WaitPast(0.5));
  graph.ClearGraph(); // the file is let go before its folder goes
}

// ---------------------------------------------------------------------------
// Life cycle.

TEST_F(GstGraphTest, EndOfFileStaysAtTheEnd) {
  PlayMovie("short.mpg");
  // At its end (0.5 s): the position stops there once the end-of-stream
  // message is drained.
  double end = -1;
  ASSERT_TRUE(WaitFor([&] {
    const double now = Position();
    const bool settled = now > 0.4 && now == end;
    end = now;
    RunEventsFor(100);
    return settled;
  })) << "the position never settled at the end; last " << end;
  EXPECT_NEAR(end, 0.5, 0.1);
  RunEventsFor(500);
  EXPECT_NEAR(Position(), end, 0.01); // not restarted
  // Still usable: a seek back plays again.
  ASSERT_TRUE(graph.SetCurrentPosition(0));
  EXPECT_TRUE(WaitFor([&] { return Position() < 0.45; }));
}

TEST_F(GstGraphTest, NoticesArriveInOrder) {
  graph.SetActive(false);
  TRecordingClient recorder(graph);
  graph.SetActive(true);
  PlayMovie("clip.mpg");
  graph.Pause();
  EXPECT_THROW(graph.RenderFile(Media("notes.avi")), EDirectShowException);
  graph.SetActive(false);

  using N = TGraphNotice;
  const std::vector<TGraphNotice> expected{
      N::Activated, N::Stop,      N::Rendering, N::Rendered,    N::Play,
      N::Pause,     N::Rendering, /* failed: no Rendered */     N::Deactivating};
  EXPECT_EQ(recorder.notices, expected);
}

TEST_F(GstGraphTest, RenderCyclesNeitherHangNorGrow) {
  // Warm-up: plug-in loading and first-time allocations are not leaks.
  for (int i = 0; i < 5; ++i)
    PlayMovie("clip.mpg");
  RunEventsFor(200);
  const long before = ResidentKiB();
  for (int i = 0; i < 50; ++i) {
    PlayMovie(i % 2 ? "clip.avi" : "clip.mpg");
    RunEventsFor(20);
  }
  RunEventsFor(200);
  ExpectNoGrowth(before);
}

TEST_F(GstGraphTest, ActivateDeactivateCyclesNeitherHangNorGrow) {
  const auto cycle = [&] {
    graph.SetActive(false);
    graph.SetActive(true);
    PlayMovie("clip.mpg");
    // Released at once, while the pipeline's wake-ups are still queued.
  };
  for (int i = 0; i < 3; ++i)
    cycle();
  RunEventsFor(200);
  const long before = ResidentKiB();
  for (int i = 0; i < 25; ++i)
    cycle();
  graph.SetActive(false);
  RunEventsFor(200);
  ExpectNoGrowth(before);
}

TEST_F(GstGraphTest, GraphDestroyedBeforeItsWindowLeavesTheWindowUnbound) {
  auto early = std::make_unique<TGstFilterGraph>();
  TVideoWindow window;
  window.SetFilterGraph(early.get());
  early->SetActive(true);
  early.reset();
  EXPECT_EQ(window.FilterGraph(), nullptr);
  window.resize(200, 100); // must not reach the freed graph
}

} // namespace
