// What the video area shows when a file brings no new picture: a file without
// pictures (sound only) leaves the area black, not the last file's last
// picture; a paused seek to the end shows the file's last picture, not the
// one before the seek; playing a file again from its start (D) shows its
// first picture before the file is rendered again. Real graph, real window,
// pictures read from the screen.

#include "support/GraphWindowFixture.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int64_t UnitsPerSecond = 10'000'000; // 100-ns units

// The brightest channel of any pixel of the picture (0: all black).
int Brightest(const QImage &picture) {
  int brightest = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb pixel = picture.pixel(x, y);
      brightest = std::max({brightest, qRed(pixel), qGreen(pixel), qBlue(pixel)});
    }
  return picture.isNull() ? 255 : brightest;
}

// The grey in the middle of the picture (green, 0-255).
int MiddleGrey(const QImage &picture) {
  return picture.isNull() ? -1 : qGreen(picture.pixel(picture.width() / 2, picture.height() / 2));
}

// The screen is shared with the test programs running at the same time: the
// windows of these cases stand in the lower left, where no other program's do.
class ShownPictureTest : public GraphWindowFixture {};

// Sound only, between two files with a white picture, in each container
// (the program queues them under any name: .mpg, .avi, play lists). The area
// turns black when the sound starts, stays black when the window grows, and
// the next picture shows again.
TEST_F(ShownPictureTest, AFileWithoutPicturesLeavesTheAreaBlack) {
  Place(QPoint(20, 620));
  constexpr int White = 200, Black = 16;
  for (const char *sound : {"tone.mp3", "tone.flac", "tone.ogg"}) {
    SCOPED_TRACE(sound);
    video.resize(320, 240);
    controller.SetFileName(GeneratedMedia("white.mpg"));
    controller.PlayMovie(graph);
    ASSERT_TRUE(WaitFor([&] { return Brightest(Screen()) > White; })) << "no white picture to begin with";
    controller.SetFileName(GeneratedMedia(sound));
    controller.PlayMovie(graph);
    int brightest = -1;
    EXPECT_TRUE(WaitFor([&] { return (brightest = Brightest(Screen())) <= Black; })) << "brightest " << brightest;
    video.resize(330, 250); // newly uncovered pixels too
    EXPECT_TRUE(WaitFor([&] { return (brightest = Brightest(Screen())) <= Black; })) << "brightest " << brightest;
  }
  controller.SetFileName(GeneratedMedia("white.mpg"));
  controller.PlayMovie(graph);
  EXPECT_TRUE(WaitFor([&] { return Brightest(Screen()) > White; })) << "the next picture is not shown";
}

// Paused a second in, a seek by more than what is left (V near the end) goes
// to the end: the area shows the file's last picture, and the position reads
// as the end. H.264 in Matroska and in MP4 (their demuxers find the target
// themselves) and MPEG-1 in a program stream (the seek lead's).
struct TEndCase {
  const char *File;
  int LastGrey; // the last picture's grey on the screen
};

TEST_F(ShownPictureTest, APausedSeekToTheEndShowsTheLastPicture) {
  Place(QPoint(360, 620));
  // counted.* show picture N in luma 16 + 2N (mkv, 100 pictures) or 16 + N
  // (mp4, 200): on the screen 255 / 219 (luma - 16). wrap.mpg's last second
  // is luma 230 on average.
  constexpr TEndCase Cases[] = {{"counted.mkv", 230}, {"counted.mp4", 231}, {"wrap.mpg", 250}};
  for (const TEndCase &end : Cases) {
    SCOPED_TRACE(end.File);
    ASSERT_TRUE(PlayUntilLengthSettled(end.File));
    controller.PauseMovie(graph);
    ASSERT_LT(controller.Position(), controller.Max() - 1);
    const int before = MiddleGrey(Screen());
    controller.SeekBy('F', 60);
    int grey = -1;
    EXPECT_TRUE(WaitFor([&] { return std::abs((grey = MiddleGrey(Screen())) - end.LastGrey) <= 6; }))
        << "shows grey " << grey << " (before the seek " << before << ")";
    int64_t position = 0, length = 0;
    ASSERT_TRUE(graph.GetCurrentPosition(position));
    ASSERT_TRUE(graph.GetDuration(length));
    EXPECT_EQ(position, length);
  }
}

// An exact seek shows its target picture, whatever it skipped on the way:
// one group of pictures with B-pictures, paused, moved forward far into the
// group and back near its start (both decode from the group's key picture,
// and drop what nothing refers to before the target). Picture N is a flat
// grey of luma 16 + Step N, on the screen 255 / 219 (luma - 16).
struct TSeekCase {
  const char *File;
  int Step;
  int Rate; // pictures a second
};

TEST_F(ShownPictureTest, AnExactSeekShowsItsTargetPicture) {
  Place(QPoint(20, 900));
  constexpr TSeekCase Cases[] = {
      {"grey-steps.avi", 2, 25}, {"grey-steps.mp4", 2, 25}, {"grey-steps.mkv", 2, 25}, {"grey-steps-mpeg2.mkv", 4, 25}};
  for (const TSeekCase &c : Cases) {
    SCOPED_TRACE(c.File);
    graph.SetActive(true);
    graph.RenderFile(GeneratedMedia(c.File));
    graph.Pause();
    const int pictures = c.Step == 2 ? 100 : 50;
    for (const int target : {pictures * 4 / 5, pictures * 3 / 5 + 1, pictures / 5 + 3}) {
      const double expected = 255.0 / 219.0 * c.Step * target;
      ASSERT_TRUE(graph.SetCurrentPosition(int64_t(target) * UnitsPerSecond / c.Rate));
      int grey = -1;
      EXPECT_TRUE(WaitFor([&] { return std::abs((grey = MiddleGrey(Screen())) - expected) <= 1.0; }))
          << "picture " << target << " is grey " << expected << ", shown " << grey << " (picture "
          << grey * 219.0 / 255.0 / c.Step << ")";
    }
  }
}

// counted.mp4 shows picture N in luma 16 + N: its first picture is black on
// the screen, a second in is grey. Played a second in, then the file's first
// picture asked for: it is on the screen at once and stays while the file
// plays on behind it, until the file is rendered again, which then plays in
// the window. A first picture no longer fitting the area's size, the file on
// disk or the path is not shown.
TEST_F(ShownPictureTest, TheFirstPictureAgainAtOnce) {
  Place(QPoint(700, 620));
  constexpr int FirstGrey = 6, LaterGrey = 30;
  ASSERT_TRUE(PlayUntilLengthSettled("counted.mp4"));
  const std::string path = GeneratedMedia("counted.mp4");
  int grey = -1;
  ASSERT_TRUE(WaitFor([&] { return (grey = MiddleGrey(Screen())) > LaterGrey; })) << "grey " << grey;
  EXPECT_FALSE(graph.ShowFirstPicture(GeneratedMedia("counted.mkv"))) << "another file's";

  ASSERT_TRUE(graph.ShowFirstPicture(path));
  EXPECT_TRUE(WaitFor([&] { return (grey = MiddleGrey(Screen())) <= FirstGrey; })) << "grey " << grey;
  // Half a second of playback later it is still there.
  int64_t shown = 0, now = 0;
  ASSERT_TRUE(graph.GetCurrentPosition(shown));
  ASSERT_TRUE(WaitFor([&] { return graph.GetCurrentPosition(now) && now > shown + 5000000; }));
  EXPECT_LE(MiddleGrey(Screen()), FirstGrey) << "the playing file drew over it";

  controller.PlayMovie(graph); // what D does next
  EXPECT_TRUE(WaitFor([&] { return (grey = MiddleGrey(Screen())) > LaterGrey; }))
      << "the file played again does not reach the window: grey " << grey;

  // Kept for the size it was drawn for.
  video.resize(330, 250);
  ASSERT_TRUE(WaitFor([&] { return Screen().width() == 330; }));
  EXPECT_FALSE(graph.ShowFirstPicture(path)) << "drawn for another size";
  controller.PlayMovie(graph);
  ASSERT_TRUE(WaitFor([&] { return (grey = MiddleGrey(Screen())) > LaterGrey; })) << "grey " << grey;
  ASSERT_TRUE(graph.ShowFirstPicture(path)) << "the picture of the new size";

  // Kept for the file on disk: another file under the same name is not it.
  const std::filesystem::path copy = std::filesystem::path(::testing::TempDir()) / "first-picture.mp4";
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  controller.SetFileName(copy.string());
  controller.PlayMovie(graph);
  ASSERT_TRUE(WaitFor([&] { return (grey = MiddleGrey(Screen())) > LaterGrey; })) << "grey " << grey;
  std::filesystem::remove(copy);
  std::filesystem::copy_file(path, copy);
  EXPECT_FALSE(graph.ShowFirstPicture(copy.string())) << "a file replaced since";
  std::filesystem::remove(copy);
}

// The first picture kept is the very picture first drawn, to the pixel, not
// one decoded after it: a paused file with colour and detail (clip.avi,
// MPEG-4 part 2), its first picture read from the screen, moved two seconds
// on, then its first picture asked for again.
TEST_F(ShownPictureTest, TheFirstPictureAgainIsThePictureFirstDrawn) {
  Place(QPoint(1040, 620));
  const std::string path = GeneratedMedia("clip.avi");
  graph.SetActive(true);
  graph.RenderFile(path);
  graph.Pause();
  QImage first;
  ASSERT_TRUE(WaitFor([&] { return !(first = Screen()).isNull() && Brightest(first) > 16; })) << "no first picture";
  ASSERT_TRUE(graph.SetCurrentPosition(2 * UnitsPerSecond));
  ASSERT_TRUE(WaitFor([&] { return Screen() != first; })) << "the seek showed nothing new";
  ASSERT_TRUE(graph.ShowFirstPicture(path));
  QImage again;
  EXPECT_TRUE(WaitFor([&] { return (again = Screen()) == first; }))
      << "another picture: " << again.width() << "x" << again.height() << ", middle grey " << MiddleGrey(again)
      << " against " << MiddleGrey(first);
}

} // namespace
