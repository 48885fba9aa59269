// The real program stepping between files, watched from outside: the middle
// of the video area is read back from the screen as fast as the X server
// answers, from the key until the new file's first picture, and every read
// that shows neither the old picture nor the new one is counted.
#include "support/ProgramRun.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/XKeyboard.h"
#include "support/XWindowProbe.h"
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

// Each test file shows one colour for its first second, then white: so a
// restart (D) also goes from one picture (white) to another (the colour).
struct TColourFile {
  const char *Name;
  const char *Colour; // ffmpeg's name
  QRgb Rgb;
};
constexpr TColourFile RedFile{"red.mpg", "red", qRgb(255, 0, 0)};
constexpr TColourFile BlueFile{"blue.mpg", "blue", qRgb(0, 0, 255)};
constexpr QRgb White = qRgb(255, 255, 255);

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 64 && std::abs(qGreen(a) - qGreen(b)) < 64 &&
         std::abs(qBlue(a) - qBlue(b)) < 64;
}

void MakeColourFile(const QString &folder, const TColourFile &file) {
  const QString colour = QString("color=c=%1:size=320x240:rate=25:duration=1").arg(file.Colour);
  const QString white = "color=c=white:size=320x240:rate=25:duration=60";
  QProcess ffmpeg;
  ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "fatal", "-y", "-f", "lavfi", "-i", colour, "-f", "lavfi",
                          "-i", white, "-filter_complex", "[0][1]concat=n=2:v=1:a=0", "-c:v", "mpeg1video",
                          "-b:v", "200k", "-muxpreload", "0", "-muxdelay", "0", folder + "/" + file.Name});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << "ffmpeg could not make " << file.Name;
}

class NextFileScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Media.isValid());
    ASSERT_NO_FATAL_FAILURE(MakeColourFile(Media.path(), RedFile));
    ASSERT_NO_FATAL_FAILURE(MakeColourFile(Media.path(), BlueFile));
  }

  QString PathOf(const TColourFile &file) const { return Media.path() + "/" + file.Name; }

  // Starts the program on red then blue (blue plays), with the keyboard focus.
  void StartOnQueue() {
    Program = &Run.Start({PathOf(RedFile), PathOf(BlueFile)});
    const std::string caption = "(2/2)" + PathOf(BlueFile).toStdString();
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto windows = Probe.FindTitled(caption);
          Main = windows.empty() ? 0 : windows.front();
          return Main != 0;
        },
        20s));
    ASSERT_TRUE(Probe.GiveFocus(Main));
    Middle = VideoAreaMiddle(Probe.Geometry(Main));
  }

  // Each read is noted in the history when its colour differs from the last:
  // on a failure the history tells what the screen went through.
  QRgb Read() {
    const QRgb colour = Probe.GrabRoot(QRect(Middle, QSize(1, 1))).pixel(0, 0);
    if (History.empty() || History.back().second != colour) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start);
      History.emplace_back(ms.count(), colour);
    }
    return colour;
  }
  bool WaitFor(QRgb colour) {
    History.clear();
    Start = std::chrono::steady_clock::now();
    return WaitUntil([&] { return Near(Read(), colour); }, 10s);
  }
  std::string HistoryText() const {
    std::string text;
    for (const auto &[ms, colour] : History)
      text += " " + std::to_string(ms) + " ms " + QColor(colour).name().toStdString();
    return text;
  }

  // Taps the key and reads the middle until it shows `next`; the reads that
  // show neither what was there before the key nor `next`.
  int ForeignReadsUntil(KeySym key, QRgb next, std::string &seen) {
    const QRgb before = Read();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start);
    History.emplace_back(ms.count(), qRgb(1, 2, 3)); // the key, in the history
    Keyboard.Tap(key);
    int foreign = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      const QRgb now = Read();
      if (Near(now, next))
        return foreign;
      if (!Near(now, before)) {
        ++foreign;
        seen = QColor(now).name().toStdString();
      }
      if (std::chrono::steady_clock::now() > deadline)
        return foreign + 1000; // the new picture never came
      std::this_thread::sleep_for(1ms);
    }
  }

  QTemporaryDir Media;
  TProgramRun Run;
  TXWindowProbe Probe;
  TXKeyboard Keyboard;
  QProcess *Program = nullptr;
  Window Main = 0;
  QPoint Middle;
  std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
  std::vector<std::pair<long long, QRgb>> History;
};

struct TStepCase {
  const char *What;
  KeySym Key;
  const TColourFile &Next;
};

TEST_F(NextFileScreenTest, TheOldPictureStaysUntilTheNewOneIsShown) {
  ASSERT_TRUE(Keyboard.Usable());
  ASSERT_NO_FATAL_FAILURE(StartOnQueue());
  // Queue red, blue; blue plays with the cursor at 0. Each key comes once the
  // file has settled (turned white).
  const TStepCase steps[] = {
      {"F to red", XK_f, RedFile},  {"F to blue", XK_f, BlueFile},          {"A to red", XK_a, RedFile},
      {"A to blue", XK_a, BlueFile}, {"D restarts blue", XK_d, BlueFile},
  };
  for (int round = 0; round < 3; ++round)
    for (const TStepCase &step : steps) {
      ASSERT_TRUE(WaitFor(White)) << step.What << ": the file never reached its white part";
      std::string seen;
      EXPECT_EQ(ForeignReadsUntil(step.Key, step.Next.Rgb, seen), 0)
          << step.What << ", round " << round << ": the video area showed " << seen
          << "; since the wait for white (#010203: the key):" << HistoryText();
    }
  Probe.RequestClose(Main);
  EXPECT_EQ(TProgramRun::WaitForExit(*Program), 0);
}

} // namespace
