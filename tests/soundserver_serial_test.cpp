// The real program playing through a private PulseAudio server, watched from
// outside: the middle of the video area read back from the screen every
// 20 ms (every picture of the media is a grey of its own, so a picture that
// stands still reads the same grey again), the server's streams listed with
// pactl, the server killed and started again, its stream ended with pacmd.
#include "support/PrivatePulseServer.h"
#include "support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/XKeyboard.h"
#include "support/XWindowProbe.h"
#include <X11/keysym.h>

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {

constexpr auto FrameTime = 40ms; // the media's 25 pictures a second
constexpr auto ReadEvery = 20ms;
// The level the program starts at (the settings' "サウンド"): -30 dB.
constexpr int StartLevel = 7000;

double DecibelsOf(int level) { return (level - 10000) / 100.0; }

class SoundServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TPrivatePulseServer::Installed())
      GTEST_SKIP() << "no PulseAudio server on this machine";
    ASSERT_TRUE(Server.Started()) << "the private PulseAudio server did not start";
    ASSERT_TRUE(Keyboard.Usable());
    ASSERT_TRUE(Media.isValid());
    for (const char *name : {"a.mpg", "b.mpg"})
      ASSERT_TRUE(QFile::copy(QString(PRAVON_TEST_MEDIA_DIR) + "/steps.mpg", Media.filePath(name)));
    WriteFileBytes(Run.SettingsPath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Pravon2>\r\n  <内容保存>\r\n"
                                       "    <サウンド>" +
                                           std::to_string(StartLevel) +
                                           "</サウンド>\r\n  </内容保存>\r\n</Pravon2>\r\n");
    Server.AddTo(Run.Environment());
  }

  // Starts the program on a.mpg then b.mpg (b plays), with the keyboard focus.
  void Start() {
    Program = &Run.Start({Media.filePath("a.mpg"), Media.filePath("b.mpg")});
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto windows = Probe.Find([&](const std::string &title) {
            return title.starts_with("(2/2)") && title.find(Media.path().toStdString()) != std::string::npos;
          });
          Main = windows.empty() ? 0 : windows.front();
          return Main != 0;
        },
        20s));
    ASSERT_TRUE(Probe.GiveFocus(Main));
    Middle = VideoAreaMiddle(Probe.Geometry(Main));
  }

  QRgb Read() { return Probe.GrabRoot(QRect(Middle, QSize(1, 1))).pixel(0, 0); }

  // Waits until the picture moves: six different greys in a row (a file's
  // first pictures come as the pipeline starts, not yet at the pace of the
  // rest).
  bool WaitUntilMoving() {
    QRgb last = Read();
    int changes = 0;
    return WaitUntil(
        [&] {
          const QRgb now = Read();
          changes = now == last ? changes : changes + 1;
          last = now;
          return changes >= 5;
        },
        15s);
  }

  // Reads the video area every 20 ms for `span`: the longest time one picture
  // stood (from its first read to its last), and when that began (ms into
  // the span).
  struct TStill {
    long long Ms = 0;
    long long At = 0;
    long long Gap = 0; // the longest time between two reads within it
  };
  TStill LongestStill(std::chrono::milliseconds span) {
    TStill longest;
    const TClock::time_point start = TClock::now();
    QRgb shown = Read();
    TClock::time_point since = start, last = start;
    long long gap = 0;
    for (TClock::time_point now = start; now - start < span; now = TClock::now()) {
      const QRgb read = Read();
      now = TClock::now();
      const long long sinceLast = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
      last = now;
      if (read != shown) {
        shown = read;
        since = now;
        gap = 0;
      } else
        gap = std::max(gap, sinceLast);
      const long long still = std::chrono::duration_cast<std::chrono::milliseconds>(last - since).count();
      if (still > longest.Ms)
        longest = {still, std::chrono::duration_cast<std::chrono::milliseconds>(since - start).count(), gap};
      std::this_thread::sleep_for(ReadEvery);
    }
    return longest;
  }

  // The error box (captioned with the program's name) never showed.
  bool NoErrorBox() { return Probe.FindTitled("Pravon").empty(); }

  std::vector<TPrivatePulseServer::TSinkInput> OurStreams() const { return Server.SinkInputsOf(Program->processId()); }
  // Waits until the program plays through the server: one stream of its
  // own that runs.
  bool WaitForOurStream() {
    return WaitUntil(
        [&] {
          const auto ours = OurStreams();
          return ours.size() == 1 && !ours.front().Corked;
        },
        15s);
  }
  bool WaitForLevel(int level) {
    return WaitUntil(
        [&] {
          const auto ours = OurStreams();
          return ours.size() == 1 && ours.front().Decibels &&
                 std::abs(*ours.front().Decibels - DecibelsOf(level)) < 0.006;
        },
        10s);
  }

  void Close() {
    Probe.RequestClose(Main);
    EXPECT_EQ(TProgramRun::WaitForExit(*Program), 0);
  }

  TPrivatePulseServer Server;
  QTemporaryDir Media;
  TProgramRun Run;
  TXWindowProbe Probe;
  TXKeyboard Keyboard;
  QProcess *Program = nullptr;
  Window Main = 0;
  QPoint Middle;
};

// The picture of a file with sound never stands still for more than three
// frame times once it moves: after a start with two files on the command
// line (the first opened and replaced at once), and after each way a new
// stream to the server begins.
TEST_F(SoundServerTest, ThePictureNeverStandsStillWhilePlayingThroughTheServer) {
  struct TStep {
    const char *What;
    KeySym Key; // 0: the start itself
  };
  const TStep steps[] = {
      {"the start with two files", 0}, {"F", XK_f}, {"D", XK_d}, {"a seek (V, ten seconds on)", XK_v}};
  ASSERT_NO_FATAL_FAILURE(Start());
  for (const TStep &step : steps) {
    if (step.Key)
      Keyboard.Tap(step.Key);
    ASSERT_TRUE(WaitUntilMoving()) << step.What << ": the picture never moved";
    const TStill still = LongestStill(5s);
    EXPECT_LE(still.Ms, (3 * FrameTime).count())
        << "after " << step.What << " one picture stood " << still.Ms << " ms, " << still.At
        << " ms into the reads (reads at most " << still.Gap << " ms apart)";
  }
  EXPECT_TRUE(NoErrorBox());
  Close();
}

// The server goes away under a playing file: the picture goes on (at most a
// short stall), no error box; F plays the next file without sound; the server
// comes back, and so does a stream of ours, at the level in use.
TEST_F(SoundServerTest, AServerThatGoesAwayAndComesBackLeavesThePlayerPlaying) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitForOurStream());
  ASSERT_TRUE(WaitUntilMoving());
  Server.Kill();
  const TStill gone = LongestStill(3s);
  EXPECT_LE(gone.Ms, 400) << "the picture stood " << gone.Ms << " ms, " << gone.At << " ms after the server went";
  EXPECT_TRUE(NoErrorBox()) << "an error box came when the server went";
  Keyboard.Tap(XK_f);
  EXPECT_TRUE(WaitUntilMoving()) << "the next file did not play without the server";
  EXPECT_TRUE(NoErrorBox()) << "an error box came at F without the server";
  ASSERT_TRUE(Server.Restart());
  EXPECT_TRUE(WaitForOurStream()) << "no stream of ours came back with the server";
  EXPECT_TRUE(WaitForLevel(StartLevel)) << "the stream came back at another level";
  Close();
}

// The same when the server ends our stream (as a mixer's "kill" does).
TEST_F(SoundServerTest, AStreamEndedFromOutsideComesBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitForOurStream());
  ASSERT_TRUE(WaitUntilMoving());
  const int ended = OurStreams().front().Index;
  ASSERT_TRUE(Server.KillSinkInput(ended));
  const TStill after = LongestStill(2s);
  EXPECT_LE(after.Ms, 400) << "the picture stood " << after.Ms << " ms, " << after.At << " ms after the stream ended";
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto ours = OurStreams();
        return ours.size() == 1 && ours.front().Index != ended && !ours.front().Corked;
      },
      10s))
      << "no new stream of ours";
  EXPECT_TRUE(WaitForLevel(StartLevel));
  EXPECT_TRUE(NoErrorBox());
  Close();
}

// The stream's volume on the server is the program's level, (v - 10000) /
// 100 dB, as the volume keys change it; the program has one stream there,
// also while the next entry's first picture is prepared (300 ms after the
// start), which opens none.
TEST_F(SoundServerTest, TheServersStreamFollowsTheVolumeKeysAndIsTheOnlyOne) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitForOurStream());
  EXPECT_TRUE(WaitForLevel(StartLevel));
  size_t most = 0;
  const TClock::time_point watch = TClock::now();
  while (TClock::now() - watch < 2s) // the preparation runs in here
    most = std::max(most, OurStreams().size());
  EXPECT_EQ(most, 1u) << "the program had more than one stream on the server";
  const struct {
    KeySym Key;
    int Level;
  } keys[] = {{XK_r, StartLevel + 50}, {XK_e, StartLevel}, {XK_F3, StartLevel - 2000}};
  for (const auto &key : keys) {
    Keyboard.Tap(key.Key);
    EXPECT_TRUE(WaitForLevel(key.Level)) << XKeysymToString(key.Key) << " did not bring the stream to "
                                         << DecibelsOf(key.Level) << " dB";
  }
  Close();
}

} // namespace
