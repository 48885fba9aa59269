// The next entry's first picture, prepared ahead: decoded by a pipeline of
// its own (real GStreamer), kept only while it still fits the queue, the file
// on disk and the video area, and never in the way of what the navigation
// commands do without it.
#include "lists/uOpenFolder.h"
#include "media/gst/uGstFirstPicture.h"
#include "media/uMediaError.h"
#include "media/uPreparedPicture.h"
#include "media/uVideoWindow.h"
#include "playback/uMpegControl.h"
#include "support/MainWindowFixture.h"
#include "support/ModalRecorder.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "support/XWindowProbe.h"

using namespace std::chrono_literals;

namespace {

std::string Generated(const std::string &name) { return std::string(PRAVON_TEST_MEDIA_DIR) + "/" + name; }

// Lets the event loop run for a while.
void RunEvents(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  do
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  while (clock.elapsed() < milliseconds);
}

bool IsBlack(QRgb pixel) { return qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16; }

// ---------------------------------------------------------------------------
// The decoder of first pictures on its own.

class FirstPictureTest : public ::testing::Test {
protected:
  // Runs the event loop until the decoder reported; its report.
  std::optional<bool> Decode(const std::string &path, int width, int height) {
    std::optional<bool> reported;
    Picture = std::make_unique<TGstFirstPicture>(path, width, height, [&](bool decoded) { reported = decoded; });
    WaitUntil([&] { return reported.has_value(); }, 20s, true);
    return reported;
  }
  std::unique_ptr<TGstFirstPicture> Picture;
};

TEST_F(FirstPictureTest, MediaGiveTheirFirstPictureAndAnythingElseNone) {
  const struct {
    const char *File;
    bool Decoded;
  } cases[] = {{"clip.mpg", true}, {"clip.avi", true}, {"clip.wmv", true}, {"notes.avi", false}, {"missing.avi", false}};
  for (const auto &c : cases) {
    EXPECT_EQ(Decode(Generated(c.File), 160, 90), c.Decoded) << c.File;
    EXPECT_EQ(Picture->Decoded(), c.Decoded) << c.File;
  }
}

TEST_F(FirstPictureTest, ThePictureIsDrawnIntoTheWindowAtTheAreaSize) {
  QWidget host;
  host.resize(400, 300);
  auto *window = new TVideoWindow(&host);
  window->setGeometry(0, 0, 320, 240);
  host.show();
  ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }, 5s, true));
  ASSERT_EQ(Decode(Generated("clip.mpg"), 320, 240), true);
  ASSERT_TRUE(Picture->Show(static_cast<unsigned long>(window->winId())));
  // The test pattern across the whole area: its corners are not black.
  EXPECT_TRUE(WaitUntil(
      [&] {
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
        return !image.isNull() && !IsBlack(image.pixel(316, 4)) && !IsBlack(image.pixel(316, 236)) &&
               !IsBlack(image.pixel(160, 4));
      },
      5s, true));
}

TEST_F(FirstPictureTest, EndingItWhileItDecodesCancelsWithoutAReport) {
  // Ended at once, and after the event loop ran a little: neither reports,
  // also once the abandoned work has ended, and nothing runs on after it
  // (the sanitizer build checks the memory).
  for (const int runMs : {0, 5, 20}) {
    bool reported = false;
    auto picture = std::make_unique<TGstFirstPicture>(Generated("clip.avi"), 640, 360,
                                                      [&](bool) { reported = true; });
    RunEvents(runMs);
    const bool reportedBefore = reported;
    picture.reset();
    EXPECT_TRUE(WaitUntil([] { return TGstFirstPicture::Running() == 0; }, 20s, true)) << runMs << " ms";
    RunEvents(20); // a report queued by the thread's end would run here
    EXPECT_EQ(reported, reportedBefore) << "a report after the end, having run " << runMs << " ms";
  }
}

// Ended while it decodes a picture that takes seconds, it does not wait for
// the decoder: the work goes on, abandoned, on its own thread, and ends by
// itself.
TEST_F(FirstPictureTest, EndingItNeverWaitsForTheDecoding) {
  bool reported = false;
  auto picture = std::make_unique<TGstFirstPicture>(Generated("huge.png"), 640, 360, [&](bool) { reported = true; });
  picture.reset();
  EXPECT_GE(TGstFirstPicture::Running(), 1) << "the end waited for the decoding";
  EXPECT_TRUE(WaitUntil([] { return TGstFirstPicture::Running() == 0; }, 120s, true)) << "the decoding never ended";
  RunEvents(20);
  EXPECT_FALSE(reported);
}

// Only regular files are prepared: a named pipe, whose open would wait for a
// writer for ever, gives no picture at once and is never opened.
TEST_F(FirstPictureTest, ANamedPipeIsNeverOpened) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string pipe = folder.filePath("pipe.mpg").toStdString();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(Decode(pipe, 160, 90), false);
  EXPECT_FALSE(Picture->Stamp()) << "no stamp of what is no regular file";
  ASSERT_TRUE(WaitUntil([] { return TGstFirstPicture::Running() == 0; }, 20s, true));
  // A writer that opens without waiting finds no reader: none is left in it.
  const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_LT(writer, 0) << "a reader holds the pipe open";
  if (writer >= 0)
    close(writer);
}

// ---------------------------------------------------------------------------
// The main window's prepared next entry.

class PreparedNextTest : public MainWindowFixture {
protected:
  // A queue of two files, the second playing: F would play the first.
  void OpenTwo() {
    Open();
    First = Media("first.mpg", "clip.mpg");
    Second = Media("second.avi", "clip.avi");
    Form->OpenMediaFile(First);
    Form->OpenMediaFile(Second);
  }
  std::string Ready() const { return Form->FPreparedPicture->ReadyPath(); }
  bool WaitReady(const std::string &path) {
    return WaitUntil([&] { return Ready() == path; }, 20s, true);
  }

  std::string First, Second;
};

TEST_F(PreparedNextTest, TheEntryFWouldPlayIsPreparedOnceTheFileHasStarted) {
  OpenTwo();
  EXPECT_TRUE(Ready().empty()) << "nothing is prepared while the file starts";
  ASSERT_TRUE(WaitReady(First));
  Form->PlayNextFile(); // to the first; then the second is next
  ASSERT_TRUE(WaitReady(Second));
  Form->PlayPreviousFile(); // back to the second; the first is next (wraps)
  EXPECT_TRUE(WaitReady(First));
}

TEST_F(PreparedNextTest, EveryChangeOfQueueCursorOrFileLetsGoOfThePreparedPicture) {
  struct TChange {
    const char *What;
    std::function<void()> Make;
  };
  const TChange changes[] = {
      {"a file opened", [this] { Form->OpenMediaFile(Media("third.mpg", "clip.mpg")); }},
      {"next file", [this] { Form->PlayNextFile(); }},
      {"previous file", [this] { Form->PlayPreviousFile(); }},
      {"a folder opened",
       [this] {
         Media("folder/1.mpg", "clip.mpg");
         Form->FFolderList->FolderDialog = [this](QWidget *, QString &folder) {
           folder = QString::fromStdString(Path("folder"));
           return true;
         };
         Form->OpenFolder();
       }},
  };
  OpenTwo();
  for (const TChange &change : changes) {
    ASSERT_TRUE(WaitUntil([&] { return !Ready().empty(); }, 20s, true)) << "before " << change.What;
    change.Make();
    EXPECT_TRUE(Ready().empty()) << change.What << " kept the picture prepared before it";
  }
}

TEST_F(PreparedNextTest, APreparedPictureIsShownOnlyForTheSameFileAndArea) {
  OpenTwo();
  ASSERT_TRUE(WaitReady(First));
  TPreparedPicture &prepared = *Form->FPreparedPicture;
  EXPECT_FALSE(prepared.ShowIfPrepared(Second)) << "another path";
  const QSize size = Form->VideoWindowMain->size();
  Form->VideoWindowMain->resize(size.width() / 2, size.height());
  EXPECT_FALSE(prepared.ShowIfPrepared(First)) << "another area size";
  Form->VideoWindowMain->resize(size);
  EXPECT_TRUE(prepared.ShowIfPrepared(First));
  // Written anew with the same bytes: another file all the same.
  std::filesystem::remove(First);
  std::filesystem::copy_file(Generated("clip.mpg"), First);
  EXPECT_FALSE(prepared.ShowIfPrepared(First)) << "a file replaced";
}

// Between the moment F shows the prepared picture and the moment it clears
// the graph, the old file plays on: none of its pictures may cover the new one.
TEST_F(PreparedNextTest, NothingOfTheOldFileCoversTheShownPicture) {
  Open();
  // The screen is read: away from the place where this program's other
  // cases, running at the same time in processes of their own, show theirs.
  Form->move(700, 620);
  ASSERT_TRUE(WaitUntil([&] { return Form->geometry().topLeft() == QPoint(700, 620); }, 5s, true));
  const std::string white = Media("white.mpg", "white.mpg");
  const std::string pattern = Media("pattern.mpg", "long.mpg"); // plays, moving, for long
  Form->OpenMediaFile(white);
  Form->OpenMediaFile(pattern);
  ASSERT_TRUE(WaitReady(white));
  TVideoWindow &window = *Form->VideoWindowMain;
  const auto allWhite = [&] {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
    if (image.isNull())
      return false;
    // The upper left: the list of names lies over the middle and the foot,
    // and the window reaches past the test screen's right edge.
    for (int y = 2; y < image.height() * 2 / 5; y += image.height() / 16)
      for (int x = 2; x < image.width() * 3 / 4; x += image.width() / 16)
        if (qRed(image.pixel(x, y)) < 200 || qGreen(image.pixel(x, y)) < 200 || qBlue(image.pixel(x, y)) < 200)
          return false;
    return true;
  };
  ASSERT_FALSE(allWhite()) << "the pattern file does not play";
  ASSERT_TRUE(Form->FPreparedPicture->ShowIfPrepared(white));
  ASSERT_TRUE(WaitUntil(allWhite, 5s, true)) << "the prepared picture never showed";
  RunEvents(500); // the pattern would have drawn a dozen pictures
  EXPECT_TRUE(allWhite()) << "a picture of the old file covered the prepared one";
}

TEST_F(PreparedNextTest, FOnAPreparedFileReplacedByNoMediaStillReportsIt) {
  OpenTwo();
  ASSERT_TRUE(WaitReady(First));
  std::filesystem::copy_file(Generated("notes.avi"), First, std::filesystem::copy_options::overwrite_existing);
  try {
    Form->PlayNextFile();
    ADD_FAILURE() << "F played a file that is no media";
  } catch (const EDirectShowException &error) {
    EXPECT_TRUE(std::string(error.what()).ends_with("($80040265).")) << error.what();
  }
}

TEST_F(PreparedNextTest, FOnAPreparedFileRemovedMeanwhileDoesNothingAtAll) {
  OpenTwo();
  ASSERT_TRUE(WaitReady(First));
  std::filesystem::remove(First);
  EXPECT_NO_THROW(Form->PlayNextFile());
  EXPECT_EQ(Form->FMpCon->FileName(), First);
  EXPECT_FALSE(Form->FPreparedPicture->ShowIfPrepared(First));
}

TEST_F(PreparedNextTest, AFileThatGivesNoPictureIsNotReportedUntilTheUserStepsToIt) {
  Open();
  const std::string notes = Media("notes.avi", "notes.avi");
  const std::string clip = Media("clip.avi", "clip.avi");
  TModalRecorder modals;
  Form->FFolderList->Add(notes); // queued (as a play list does), not played
  Form->OpenMediaFile(clip);
  // The preparation of notes.avi ran and failed meanwhile, silently.
  Pump(TPreparedPicture::SettleMs + 2000);
  EXPECT_TRUE(Ready().empty());
  EXPECT_TRUE(modals.Modals().empty());
  EXPECT_THROW(Form->PlayNextFile(), EDirectShowException) << "stepping to it reports it";
}

} // namespace
