// The length of MPEG program streams, from the measurement of the file's tail:
// against real GStreamer, on generated media, in a real window on the private
// X server of the tests.

#include "media/gst/uGstEndMeasurement.h"
#include "media/gst/uGstStreamEnd.h"
#include "support/GraphWindowFixture.h"

#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int64_t UnitsPerSecond = 10'000'000; // 100-ns units

double Seconds(int64_t units) { return static_cast<double>(units) / UnitsPerSecond; }

// wrap.mpg shows second s in a grey of luma 10 s + 40 on average
// (tests/make_media.sh), which reaches the screen, expanded from the limited
// range, as 255 / 219 (10 s + 40 - 16) = 11.64 s + 27.9 in each of red,
// green and blue.
int SecondShown(const QImage &picture) {
  if (picture.isNull())
    return -1;
  const QRect middle(picture.width() / 2 - 10, picture.height() / 2 - 10, 20, 20);
  long sum = 0;
  for (int y = middle.top(); y <= middle.bottom(); ++y)
    for (int x = middle.left(); x <= middle.right(); ++x)
      sum += qGreen(picture.pixel(x, y));
  const double grey = static_cast<double>(sum) / (middle.width() * middle.height());
  return static_cast<int>(std::lround((grey - 27.9) / 11.64));
}

// The graph in a window of its own (support/GraphWindowFixture.h), in the
// lower right of the screen, where no other program puts one (the graph's
// tests use the upper right, the others the default places near the top-left
// corner and the centre).
class MediaLengthTest : public GraphWindowFixture {
protected:
  int Shown() const { return SecondShown(Screen()); }
};

// ---------------------------------------------------------------------------
// A 33-bit time stamp that wraps inside the file.

TEST_F(MediaLengthTest, WrappedTimestampsKeepTheMeasuredLengthOnEveryOpen) {
  for (int open = 1; open <= 10; ++open) {
    SCOPED_TRACE(open);
    ASSERT_TRUE(PlayUntilLengthSettled("wrap.mpg"));
    EXPECT_EQ(controller.Max(), 20);
    int64_t duration = 0, stop = 0;
    ASSERT_TRUE(graph.GetDuration(duration));
    ASSERT_TRUE(graph.GetStopPosition(stop));
    EXPECT_NEAR(Seconds(duration), 20.0, 0.1);
    EXPECT_EQ(stop, duration) << "seeks in proportion go by the same length";
  }
}

// A proportional seek from the controller, after the wrap (8.7 s in) and
// before it, lands on the picture of its second: each the first seek after
// the file opened (the demuxer carries what it made of the wrap from one seek
// to the next, and a later seek across it may land elsewhere).
TEST_F(MediaLengthTest, SeekByAcrossTheWrapShowsItsSecond) {
  // The screen is read: away from the place of this program's other case,
  // which runs at the same time in a process of its own and plays the same
  // file from its start (its pictures, taken for ours, read as second 1).
  Place(QPoint(1400, 900));
  for (const int target : {15, 5}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(PlayUntilLengthSettled("wrap.mpg"));
    controller.PauseMovie(graph);
    ASSERT_LT(controller.Position(), target);
    controller.SeekBy('F', target - controller.Position());
    ASSERT_EQ(controller.Position(), target);
    int shown = -1;
    WaitFor([&] { return std::abs((shown = Shown()) - target) <= 1; });
    EXPECT_NEAR(shown, target, 1);
    controller.PauseMovie(graph); // running again, as the next open expects nothing else
  }
}

// Seeks in program streams whose clock wraps inside the file: 8.7 s in
// (wrap.mpg, with sound) and 0.2 s in (wrap-early.mpg, video only; it showed
// black and 0:00 for ever). Paused, then playing, each seek before, across
// and after the wrap shows its target's second, playing the picture then
// moves on, and the position and the length stay right. The targets lie in
// the middle of their second, where one picture shows it.
struct TWrapCase {
  const char *Name;
  const char *File;
  QPoint Place; // on the screen, apart from every other case of this program
};

void PrintTo(const TWrapCase &wrap, std::ostream *out) { *out << wrap.Name; }

class WrapSeekTest : public MediaLengthTest, public ::testing::WithParamInterface<TWrapCase> {
protected:
  // Seeks to `target` seconds and waits for the picture of its second.
  void SeekAndSee(double target) {
    ASSERT_TRUE(graph.SetCurrentPosition(static_cast<int64_t>(target * UnitsPerSecond)));
    const int second = static_cast<int>(target);
    int shown = -1;
    ASSERT_TRUE(WaitFor([&] { return (shown = Shown()) == second; })) << "shows second " << shown;
    int64_t position = 0;
    ASSERT_TRUE(graph.GetCurrentPosition(position));
    EXPECT_NEAR(Seconds(position), target, 1.0);
  }
};

TEST_P(WrapSeekTest, SeeksShowTheirSecondAndPlayOn) {
  Place(GetParam().Place);
  ASSERT_TRUE(PlayUntilLengthSettled(GetParam().File));
  EXPECT_EQ(controller.Max(), 20);
  controller.PauseMovie(graph);
  for (const double target : {12.5, 15.5, 5.5, 10.5, 3.5, 18.5, 8.5, 0.5}) {
    SCOPED_TRACE(target);
    ASSERT_NO_FATAL_FAILURE(SeekAndSee(target));
  }
  controller.PauseMovie(graph); // plays on
  for (const double target : {14.5, 4.5, 11.5, 0.5, 16.5}) {
    SCOPED_TRACE(target);
    ASSERT_NO_FATAL_FAILURE(SeekAndSee(target));
    const int next = static_cast<int>(target) + 1;
    int shown = -1;
    EXPECT_TRUE(WaitFor([&] { return (shown = Shown()) == next; })) << "stays on second " << shown;
  }
  int64_t duration = 0;
  ASSERT_TRUE(graph.GetDuration(duration));
  EXPECT_NEAR(Seconds(duration), 20.0, 0.1);
  EXPECT_EQ(controller.Max(), 20);
}

INSTANTIATE_TEST_SUITE_P(Files, WrapSeekTest,
                         ::testing::Values(TWrapCase{"WrapInTheMiddle", "wrap.mpg", QPoint(20, 900)},
                                           TWrapCase{"WrapAtTheStart", "wrap-early.mpg", QPoint(360, 900)}),
                         [](const auto &info) { return std::string(info.param.Name); });

// A large file is not read through: the reading jumps to its last seconds.
// That jump finds the same end as reading the whole file (here forced for
// files small enough to be read through otherwise).
TEST(StreamEnd, TheJumpToTheTailFindsTheEndOfTheWholeFile) {
  gst_init(nullptr, nullptr); // as the graph does before it measures
  for (const auto &[name, length] : {std::pair{"long.mpg", 100.5}, std::pair{"minute.mpg", 60.0}}) {
    SCOPED_TRACE(name);
    const GstClockTime whole = MeasureStreamEnd(GeneratedMedia(name));
    const GstClockTime jumped = MeasureStreamEnd(GeneratedMedia(name), 0);
    ASSERT_TRUE(GST_CLOCK_TIME_IS_VALID(whole));
    EXPECT_NEAR(Seconds(static_cast<int64_t>(whole / 100)), length, 0.1);
    EXPECT_EQ(jumped, whole);
  }
}

// ---------------------------------------------------------------------------
// A file whose reads hang: the measurement of its end waits off the
// user-interface thread.

// The far end of a named pipe: it lets a reader open the pipe, then writes
// nothing until released, so the reader's reads hang.
class TStalledPipe {
public:
  explicit TStalledPipe(const std::filesystem::path &path) : FPath(path) {
    if (mkfifo(path.c_str(), 0600) != 0)
      throw std::runtime_error("mkfifo failed");
    FWriter = std::thread([this] {
      const int fd = open(FPath.c_str(), O_WRONLY); // until a reader opens it
      FReaderCame = true;
      std::unique_lock lock(FLock);
      // Bounded, so that a reader that never lets go fails the test, not hangs it.
      FReleasedByTimeout = !FRelease.wait_for(lock, std::chrono::seconds(30), [this] { return FReleased; });
      if (fd >= 0)
        close(fd);
    });
  }
  ~TStalledPipe() {
    Release();
    // A writer still waiting for a reader is let through by one of ours.
    while (!FReaderCame) {
      const int fd = open(FPath.c_str(), O_RDONLY | O_NONBLOCK);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (fd >= 0)
        close(fd);
    }
    FWriter.join();
  }
  bool ReaderCame() const { return FReaderCame; }
  // Whether the reads were still held (not let go by the writer's own timeout).
  bool StillHeld() const { return !FReleasedByTimeout; }
  void Release() {
    {
      std::lock_guard lock(FLock);
      FReleased = true;
    }
    FRelease.notify_all();
  }

private:
  std::filesystem::path FPath;
  std::mutex FLock;
  std::condition_variable FRelease;
  bool FReleased = false;
  std::atomic<bool> FReaderCame{false};
  std::atomic<bool> FReleasedByTimeout{false};
  std::thread FWriter;
};

TEST_F(MediaLengthTest, MeasurementOfAStalledFileNeitherBlocksTheWindowNorTheNextFile) {
  // The graph plays the file through a link; then the link's place is taken
  // by a pipe, which is what the measurement of the length then opens.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("pravon-stall-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "stalled.mpg";
  std::filesystem::create_symlink(GeneratedMedia("wrap.mpg"), file);
  controller.SetFileName(file.string());
  controller.PlayMovie(graph);
  std::filesystem::remove(file);
  {
    TStalledPipe pipe(file);
    ASSERT_TRUE(graph.LengthPending());

    int64_t duration = 0;
    ASSERT_TRUE(graph.GetDuration(duration)); // starts the measurement
    EXPECT_TRUE(pipe.StillHeld()) << "the length waited for the stalled reads";
    EXPECT_GT(duration, 0) << "the demuxer's length stands in meanwhile";
    ASSERT_TRUE(WaitFor([&] { return pipe.ReaderCame(); }));
    EXPECT_TRUE(graph.LengthPending());

    // The event loop goes on while the measurement waits for its reads.
    bool delivered = false;
    QMetaObject::invokeMethod(&video, [&] { delivered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(WaitFor([&] { return delivered; }));
    EXPECT_TRUE(graph.LengthPending());

    // The next file opens and gets its own length.
    controller.SetFileName(GeneratedMedia("clip.mpg"));
    controller.PlayMovie(graph);
    ASSERT_TRUE(graph.GetDuration(duration));
    EXPECT_TRUE(WaitFor([&] { return !graph.LengthPending(); }));
    ASSERT_TRUE(graph.GetDuration(duration));
    EXPECT_NEAR(Seconds(duration), 3.0, 0.1);

    // And the graph closes.
    controller.CloseMovie(graph);
    EXPECT_TRUE(pipe.StillHeld());
    EXPECT_GE(TGstEndMeasurement::Running(), 1) << "the stalled measurement is still waiting";
  }
  // Let go, the abandoned measurement ends by itself (at the latest when its
  // parse runs out of time).
  EXPECT_TRUE(WaitFor([] { return TGstEndMeasurement::Running() == 0; }, 30000));
  std::filesystem::remove_all(folder);
}

} // namespace
