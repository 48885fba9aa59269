// The main window's commands against a real queue, overlay and media layer.
#include "lists/uOpenFolder.h"
#include "media/uMediaError.h"
#include "media/uVideoWindow.h"
#include "overlay/uFileList.h"
#include "playback/uMpegControl.h"
#include "settings/IniSetting.h"
#include "settings/uKeyAssigns.h"
#include "support/MainWindowFixture.h"
#include "support/ProgramRun.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>
#include <filesystem>

#include "support/XWindowProbe.h"

using namespace std::chrono_literals;

namespace {

using Strings = std::vector<std::string>;

// ---- Command line -----------------------------------------------------------

class CommandLineTest : public MainWindowFixture {};

TEST_F(CommandLineTest, OnlyExactMediaExtensionsAreOpenedInOrder) {
  const std::string clip = Media("clip.mpg", "clip.mpg");
  const std::string notes = Media("notes.txt", "notes.avi");
  // Capitals do not match: .AVI is left out of the queue, so extensions are compared with regard
  // to case.
  const std::string movie = Media("movie.AVI", "clip.avi");
  TfmMain &form = Open({clip, notes, movie});
  form.TimerInitTimer();
  EXPECT_EQ(Queue(), Strings{clip});
  EXPECT_EQ(Caption(), "(1/1)" + clip);
  EXPECT_EQ(form.FMpCon->FileName(), clip);
  EXPECT_FALSE(form.TimerInit.isActive()) << "the start-up timer runs once";
}

TEST_F(CommandLineTest, TheLastFilePlaysAndNextStartsFromTheFirst) {
  const std::string a = Media("a.mpg", "clip.mpg");
  const std::string b = Media("b.wmv", "clip.wmv");
  TfmMain &form = Open({a, b});
  form.TimerInitTimer();
  EXPECT_EQ(Queue(), (Strings{a, b}));
  EXPECT_EQ(Caption(), "(2/2)" + b);
  EXPECT_EQ(form.FFileList->Names(), Strings{"a.mpg"}) << "added while the list was empty";
  // Opening files leaves the cursor at 0 although the caption says 2 of 2. PlayNextFile steps from
  // the cursor, not from the playing file, so 0 leads to entry 1, which is a.
  EXPECT_EQ(form.FFolderList->CurrentIndex, 0);
  form.PlayNextFile();
  EXPECT_EQ(Caption(), "(1/2)" + a);
  EXPECT_EQ(form.FMpCon->FileName(), a);
}

TEST_F(CommandLineTest, EmptyArgumentsAndArgumentsWithoutAnExtensionAreSkipped) {
  // The dot is in the folder's name and the file has none, so a search for the last dot of the
  // whole path would find a false extension.
  const std::string clipInDottedFolder = Media("x.mpg/clip", "clip.mpg");
  const std::string a = Media("a.mpg", "clip.mpg");
  const std::string b = Media("b.mpg", "clip.mpg");
  TfmMain &form = Open({"", clipInDottedFolder, a, "", "", b, ""});
  form.TimerInitTimer();
  EXPECT_EQ(Queue(), (Strings{a, b})) << "an empty argument does not end the list";
  EXPECT_EQ(Caption(), "(2/2)" + b);
}

TEST_F(CommandLineTest, TheTimerWaitsForTheEndOfCreationAndOpensOnce) {
  const std::string a = Media("a.mpg", "clip.mpg");
  TfmMain &form = Open({a});
  EXPECT_TRUE(form.TimerInit.isActive());
  ASSERT_TRUE(WaitUntil([&] { return !form.TimerInit.isActive(); }, 5s, true)) << "ticks about a second after start";
  EXPECT_EQ(Queue(), Strings{a});
  // 1500 ms is longer than one timer interval, so another tick that opened files would show as a
  // second entry.
  Pump(1500);
  EXPECT_EQ(Queue(), Strings{a}) << "never again";
}

// ---- Navigation ------------------------------------------------------------

class NavigationTest : public MainWindowFixture {
protected:
  // A queue of n entries opened through the folder browser (cursor 1).
  Strings OpenFolderOf(int n) {
    // Open must have run first, since Form is used here. The names sort as text in the order of
    // their numbers while n is below 10; "10.mpg" would sort before "2.mpg", and the returned
    // order might then differ from the queue's.
    Strings entries;
    for (int i = 1; i <= n; ++i)
      entries.push_back(Media("folder/" + std::to_string(i) + ".mpg", "clip.mpg"));
    // Stands in for the browse dialog: it fills in the folder, and true means that one was chosen.
    // It stays installed, so later OpenFolder calls get the same answer until a test replaces it.
    Form->FFolderList->FolderDialog = [this](QWidget *, QString &folder) {
      folder = QString::fromStdString(Path("folder"));
      return true;
    };
    Form->OpenFolder();
    return entries;
  }
  void CancelBrowsing() {
    Form->FFolderList->FolderDialog = [](QWidget *, QString &) { return false; };
  }
};

TEST_F(NavigationTest, NextAndPreviousWrapAroundTheQueue) {
  Open();
  const Strings entries = OpenFolderOf(3);
  EXPECT_EQ(Caption(), "(1/3)" + entries[0]);
  EXPECT_EQ(Form->FFileList->Names(), (Strings{"1.mpg", "2.mpg", "3.mpg"}));
  // The cursor counts from 1: Next wraps from 3 to 1, and Previous wraps from 1 to 3. The overlay
  // list counts from 0, so entry 3 is SelectedIndex 2.
  Form->FFolderList->CurrentIndex = 3;
  Form->PlayNextFile();
  EXPECT_EQ(Caption(), "(1/3)" + entries[0]);
  Form->PlayPreviousFile();
  EXPECT_EQ(Caption(), "(3/3)" + entries[2]);
  EXPECT_EQ(Form->FMpCon->FileName(), entries[2]);
  EXPECT_EQ(Form->FFileList->SelectedIndex(), 2);
}

TEST_F(NavigationTest, AnEmptyQueueChangesNothing) {
  Open();
  Form->PlayNextFile();
  Form->PlayPreviousFile();
  EXPECT_EQ(Caption(), "Pravon2");
  EXPECT_EQ(Form->FFolderList->CurrentIndex, 0);
  CancelBrowsing();
  Form->OpenFolder();
  EXPECT_EQ(Caption(), "Pravon2");
  EXPECT_FALSE(Form->FilterGraphMain->Active()) << "nothing was played";
}

TEST_F(NavigationTest, ADialogOpenedFileIsAppendedWithoutMovingTheCursor) {
  Open();
  const Strings entries = OpenFolderOf(5);
  Form->PlayNextFile();
  ASSERT_EQ(Form->FFolderList->CurrentIndex, 2);
  const std::string extra = Media("extra.avi", "clip.avi");
  // The answer is set up before the call because ShowOpenFileDialog does not return until its
  // dialog closes. A failed ASSERT in the lambda leaves just the lambda, not the test.
  AnswerNextModal([&](QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("動画ファイルを開く"));
    EXPECT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_TRUE(dialog->nameFilters().value(0).startsWith(QString::fromUtf8("動画ファイル")));
    TypeFileName(dialog, extra);
  });
  Form->ShowOpenFileDialog();
  EXPECT_EQ(Caption(), "(6/6)" + extra);
  EXPECT_EQ(Form->FMpCon->FileName(), extra);
  // The extra file is entry 6 and is playing, but the cursor is still 2, so Next goes to entry 3
  // instead of wrapping from 6 to 1.
  Form->PlayNextFile();
  EXPECT_EQ(Caption(), "(3/6)" + entries[2]);
}

TEST_F(NavigationTest, ACancelledOpenDialogChangesNothing) {
  Open();
  OpenFolderOf(2);
  const std::string caption = Caption();
  AnswerNextModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
  Form->ShowOpenFileDialog();
  EXPECT_EQ(Caption(), caption);
  EXPECT_EQ(Queue().size(), 2u);
}

TEST_F(NavigationTest, ATypedMissingNameIsQueuedWhileTheCurrentFileGoesOn) {
  Open();
  const Strings entries = OpenFolderOf(1);
  const std::string missing = Path("missing.mpg");
  AnswerNextModal([&](QWidget *modal) {
    TypeFileName(qobject_cast<QFileDialog *>(modal), missing);
  });
  Form->ShowOpenFileDialog();
  // A name that does not exist raises no exception, unlike a file that fails to render in
  // RenderFailureTest. Queue, caption and the controller's file name move on to it while the timer
  // of the file before keeps running.
  EXPECT_EQ(Caption(), "(2/2)" + missing);
  EXPECT_EQ(Queue().back(), missing);
  EXPECT_EQ(Form->FMpCon->FileName(), missing);
  EXPECT_TRUE(Form->FMpCon->TimerEnabled()) << "the previous file was not stopped or cleared";
}

TEST_F(NavigationTest, ACancelledBrowseRestartsTheFirstEntryOfTheUnchangedQueue) {
  Open();
  const Strings entries = OpenFolderOf(5);
  // Cursor 4 and an emptied overlay list make both effects visible: the cancelled browse sets the
  // cursor to 1 and fills the list with all five names again.
  Form->FFolderList->CurrentIndex = 4;
  Form->FFileList->Clear();
  CancelBrowsing();
  Form->OpenFolder();
  EXPECT_EQ(Queue(), entries);
  EXPECT_EQ(Caption(), "(1/5)" + entries[0]);
  EXPECT_EQ(Form->FFolderList->CurrentIndex, 1);
  EXPECT_EQ(Form->FFileList->Names().size(), 5u);
}

TEST_F(NavigationTest, AFolderWithoutScannedMediaEmptiesQueueAndListButPlaybackGoesOn) {
  Open();
  const Strings entries = OpenFolderOf(2);
  // The folder scan does not take .wmv, although the command line does. With nothing to play, the
  // caption, file name and cursor of the last file stay, so "(1/2)" stands over an empty queue.
  Media("wmvonly/a.wmv", "clip.wmv");
  Form->FFolderList->FolderDialog = [this](QWidget *, QString &folder) {
    folder = QString::fromStdString(Path("wmvonly"));
    return true;
  };
  Form->OpenFolder();
  EXPECT_TRUE(Queue().empty());
  EXPECT_TRUE(Form->FFileList->Names().empty());
  EXPECT_EQ(Caption(), "(1/2)" + entries[0]);
  EXPECT_EQ(Form->FMpCon->FileName(), entries[0]);
  EXPECT_EQ(Form->FFolderList->CurrentIndex, 1);
}

// ---- Failures part-way --------------------------------------------------------

class RenderFailureTest : public NavigationTest {};

TEST_F(RenderFailureTest, NextFileMovesCursorAndCaptionButShowsNoOverlay) {
  Open();
  const std::string good = Media("list/a.mpg", "clip.mpg");
  const std::string bad = Media("list/b.avi", "notes.avi");
  Form->FFolderList->Add(good);
  Form->FFolderList->Add(bad);
  Form->FFolderList->CurrentIndex = 1;
  // The overlay and its timer are put out first, so that finding them off afterwards shows that
  // the failed call did not start them.
  Form->TimerHyouji.stop();
  Form->FFileList->hide();
  // PlayNextFile moves the cursor from 1 to 2 and sets the caption before it renders, and would
  // show the overlay after that. The exception comes in between, so the first two changes stay and
  // the last step is left out.
  EXPECT_THROW(Form->PlayNextFile(), EDirectShowException);
  EXPECT_EQ(Form->FFolderList->CurrentIndex, 2);
  EXPECT_EQ(Caption(), "(2/2)" + bad);
  EXPECT_FALSE(Form->TimerHyouji.isActive()) << "the overlay was not shown";
  EXPECT_FALSE(Form->FFileList->isVisible());
}

TEST_F(RenderFailureTest, OpenMediaFileLeavesQueueAndCaption) {
  Open();
  const std::string bad = Media("bad.avi", "notes.avi");
  // OpenMediaFile renders before it touches the queue or the caption, so a failure leaves both as
  // they were.
  EXPECT_THROW(Form->OpenMediaFile(bad), EDirectShowException);
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Caption(), "Pravon2");
}

TEST_F(RenderFailureTest, OpenFolderKeepsTheRebuiltQueueAndTheOldCursor) {
  Open();
  const std::string bad = Media("broken/a.avi", "notes.avi");
  // 7 is a marker outside the one-entry queue. It survives because OpenFolder rebuilds the queue
  // and sets the caption before it plays, but sets the cursor and fills the overlay list after
  // that.
  Form->FFolderList->CurrentIndex = 7;
  Form->TimerHyouji.stop();
  Form->FFileList->hide();
  Form->FFolderList->FolderDialog = [this](QWidget *, QString &folder) {
    folder = QString::fromStdString(Path("broken"));
    return true;
  };
  EXPECT_THROW(Form->OpenFolder(), EDirectShowException);
  EXPECT_EQ(Queue(), Strings{bad});
  EXPECT_EQ(Caption(), "(1/1)" + bad);
  EXPECT_EQ(Form->FFolderList->CurrentIndex, 7);
  EXPECT_TRUE(Form->FFileList->Names().empty());
  EXPECT_FALSE(Form->FFileList->isVisible());
  EXPECT_FALSE(Form->TimerHyouji.isActive());
}

TEST_F(RenderFailureTest, AnErrorFromTheCommandLineEndsTheLoop) {
  const std::string bad = Media("bad.avi", "notes.avi");
  const std::string good = Media("good.mpg", "clip.mpg");
  TfmMain &form = Open({bad, good});
  // The exception leaves the loop at the first file, so good.mpg is not reached. The timer has to
  // be stopped before the loop: a stop placed after it would be skipped, and the next tick would
  // fail again.
  EXPECT_THROW(form.TimerInitTimer(), EDirectShowException);
  EXPECT_TRUE(Queue().empty());
  EXPECT_FALSE(form.TimerInit.isActive()) << "and the timer does not retry";
}

// ---- Overlay placement and timer -----------------------------------------------

class OverlayTest : public MainWindowFixture {};

TEST_F(OverlayTest, ShownOnlyOverWindowsAtLeast340High) {
  Open();
  Form->FFileList->AddName("a.mpg");
  for (const int height : {339, 340}) {
    Form->FFileList->hide();
    Form->setGeometry(100, 50, 500, height);
    Pump(50);
    Form->TimerHyouji.stop();
    Form->ShowFileList("a.mpg");
    const QRect outer = Form->frameGeometry();
    // The overlay is placed from the outer frame: 5 pixels in on each side, its top 200 above the
    // frame's bottom and 170 high, which leaves 30 below it. An outer width of 500 gives 490.
    // Placement, selection and hide timer are set even when the window is too low for the overlay
    // to be shown.
    EXPECT_EQ(Form->FFileList->geometry(), QRect(outer.left() + 5, outer.top() + outer.height() - 200,
                                                 outer.width() - 10, 170));
    EXPECT_EQ(Form->FFileList->isVisible(), height >= 340) << height;
    EXPECT_EQ(Form->FFileList->SelectedIndex(), 0);
    EXPECT_TRUE(Form->TimerHyouji.isActive());
  }
}

TEST_F(OverlayTest, TheHideTimerIsNotRestartedByLaterShows) {
  Open();
  Form->resize(500, 400);
  Pump(50);
  Form->TimerHyouji.stop();
  Form->ShowFileList("a.mpg");
  EXPECT_EQ(Form->TimerHyouji.interval(), 5000);
  const int first = Form->TimerHyouji.remainingTime();
  Pump(300);
  Form->ShowFileList("a.mpg");
  // A restart would bring the remaining time back to about 5000. After a wait of 300 ms it must be
  // more than 200 lower, which leaves 100 ms for inexact timing.
  EXPECT_LT(Form->TimerHyouji.remainingTime(), first - 200);
  Form->TimerHyoujiTimer();
  EXPECT_FALSE(Form->FFileList->isVisible());
  EXPECT_FALSE(Form->TimerHyouji.isActive());
}

TEST_F(OverlayTest, GoesWithTheMainWindowWhenItIsMinimised) {
  // No window manager hides the overlay with the main window: the program does.
  Open();
  Form->resize(500, 400);
  Pump(50);
  Form->ShowFileList("");
  Form->TimerHyouji.stop(); // only the minimising hides it
  ASSERT_TRUE(Form->FFileList->isVisible());
  Form->showMinimized();
  EXPECT_TRUE(WaitUntil([&] { return !Form->FFileList->isVisible(); }, 5s, true)) << "left over the desktop";
}

TEST_F(OverlayTest, GivesTheFocusBackToTheMainWindowFromAnotherOfOurs) {
  // Inside the program the main window takes the focus back, so that command
  // keys reach it. (From another program it does not: windowmanager_serial_test.)
  Open();
  Form->resize(500, 400);
  QWidget other;
  other.setGeometry(1300, 100, 200, 150);
  other.show();
  // A request to activate a window that is not on the screen yet can be lost, so the test first
  // waits until it is exposed.
  ASSERT_TRUE(WaitUntil([&] { return other.windowHandle() && other.windowHandle()->isExposed(); }, 5s, true));
  other.activateWindow();
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &other; }, 5s, true));
  Form->ShowFileList("");
  EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == Form.get(); }, 5s, true));
}

// ---- Status display -------------------------------------------------------------

TEST(ElapsedTime, MinutesWithoutLimitAndTwoDigitSeconds) {
  // Minutes do not roll over into hours: 7325 seconds are 122 * 60 + 5 and read 122:05.
  // ElapsedTimeText is static, so no window is needed here.
  const std::pair<int, const char *> cases[] = {
      {0, "Time 0:00"}, {59, "Time 0:59"}, {65, "Time 1:05"}, {3600, "Time 60:00"}, {7325, "Time 122:05"},
      {2 * 3600 + 60 + 5, "Time 121:05"}};
  for (const auto &[seconds, text] : cases)
    EXPECT_EQ(TfmMain::ElapsedTimeText(seconds).toStdString(), text) << seconds;
}

class StatusTest : public MainWindowFixture {};

TEST_F(StatusTest, IdlePassesShowTheControllersNumbers) {
  Open();
  Pump(100);
  EXPECT_EQ(Form->StatusPanel1->text(), "Time 0:00");
  // Before a file is opened the range is 0 to 10, so the 300 asked of SeekBy below is cut to 10
  // and reads 0:10.
  EXPECT_EQ(Form->FProgressBar->maximum(), 10);
  EXPECT_TRUE(Form->StatusPanel2->text().isEmpty()) << "empty until the first volume command";
  // A command, as a key press delivers it; before any file it moves Position within 0..10.
  QMetaObject::invokeMethod(Form.get(), [this] { Form->FMpCon->SeekBy('F', 300); }, Qt::QueuedConnection);
  // The next idle pass shows it (slow under the sanitizers).
  EXPECT_TRUE(WaitUntil([&] { return Form->FProgressBar->value() == 10; }, 5s, true));
  EXPECT_EQ(Form->StatusPanel1->text(), "Time 0:10");
}

TEST_F(StatusTest, APlayingFileMovesTheTimeAndTheBar) {
  const std::string longFile = Media("long.mpg", "long.mpg");
  Open({longFile});
  Form->TimerInitTimer();
  // The first ticks; the first estimate of a program stream's length can be
  // far off, so this waits as long as the other tests of that length do.
  ASSERT_TRUE(WaitUntil([&] { return Form->FMpCon->Max() == 100; }, 10s, true)) << "no length came";
  // The bar takes its maximum from the controller on an idle pass, so it can lag behind Max and
  // gets a wait of its own.
  ASSERT_TRUE(WaitUntil([&] { return Form->FProgressBar->maximum() == 100; }, 5s, true)) << "shown when idle";
  const QString shown = Form->StatusPanel1->text();
  EXPECT_TRUE(WaitUntil([&] { return Form->StatusPanel1->text() != shown; }, 5s, true)) << "the time moves";
  Form->FMpCon->SeekBy('F', 60);
  // The file has already played for a while, so 60 seconds more land a little past a minute. The
  // prefix accepts 1:00 to 1:09, as the exact second depends on timing.
  ASSERT_TRUE(WaitUntil([&] { return Form->StatusPanel1->text().startsWith("Time 1:0"); }, 5s, true))
      << Form->StatusPanel1->text().toStdString();
  EXPECT_GE(Form->FProgressBar->value(), 60);
}

TEST_F(StatusTest, FilesOfExactLengthShowItWholeAndEndThere) {
  const struct {
    const char *file;
    int32_t seconds;
    const char *endText;
  } cases[] = {{"clip.mpg", 3, "Time 0:03"}, {"minute.mpg", 60, "Time 1:00"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    Open({Media(c.file, c.file)});
    Form->TimerInitTimer();
    // The seek further down covers the distance to two seconds before the end: at position 1 of
    // minute.mpg that is 60 - 2 - 1 = 57, which leads to 58.
    ASSERT_TRUE(WaitUntil([&] { return Form->FMpCon->Position() >= 1; }, 5s, true)) << "the first ticks";
    // A program stream's whole length is measured from its tail off the UI
    // thread; the ticks before it arrives show the demuxer's figure.
    EXPECT_TRUE(WaitUntil([&] { return Form->FMpCon->Max() == c.seconds; }, 10s, true))
        << "Max stayed " << Form->FMpCon->Max();
    // On to the last seconds, and to the end.
    Form->FMpCon->SeekBy('F', c.seconds - 2 - Form->FMpCon->Position());
    EXPECT_TRUE(WaitUntil([&] { return Form->StatusPanel1->text() == c.endText; }, 10s, true))
        << Form->StatusPanel1->text().toStdString();
    EXPECT_EQ(Form->FProgressBar->value(), c.seconds);
    EXPECT_EQ(Form->FProgressBar->maximum(), c.seconds);
    Form.reset();
  }
}

// ---- Video area ------------------------------------------------------------------

class VideoAreaTest : public MainWindowFixture {};

// Worked examples of client areas and the video area of each mode, worked
// out by hand (the picture is cut at the right edge where it is wider).
struct TVideoAreaExample {
  QSize Client;
  QSize Mode[3];
};

TEST_F(VideoAreaTest, FollowsTheModeAndEveryResize) {
  // The ratio is applied to the whole client area and 22 is taken off the height afterwards. At
  // 452 x 309, mode 0 gives 309 * 4 / 3 = 412 and mode 1 gives 309 * 16 / 9 = 549, cut to whole
  // pixels, both 287 high. In the square, 640 * 3 / 4 - 22 = 458 and 640 * 9 / 16 - 22 = 338. Mode
  // 2 takes the full width and the height less 22.
  const TVideoAreaExample examples[] = {
      {{800, 600}, {{800, 578}, {1066, 578}, {800, 578}}},
      {{640, 640}, {{640, 458}, {640, 338}, {640, 618}}}, // square: fitted by the width
      {{452, 309}, {{412, 287}, {549, 287}, {452, 287}}},
      // (No portrait example: the status bar keeps the window wider than 300.)
  };
  Open();
  // Client sizes are set through the window's outer size: the menu bar lies
  // between them.
  const auto resizeClient = [&](QSize client) {
    // Outer height less client height is what the menu bar takes, and it is added to the wanted
    // client height. The size is checked afterwards because the expected numbers hold for exactly
    // this client area.
    Form->resize(client.width(), client.height() + (Form->height() - Form->ClientSize().height()));
    Pump(50);
    ASSERT_EQ(Form->ClientSize(), client);
  };
  // Every example in every mode, the mode kept across each resize.
  for (int mode = 0; mode < 3; ++mode) {
    ASSERT_EQ(Form->FDisplayMode, mode);
    for (const TVideoAreaExample &example : examples) {
      SCOPED_TRACE(std::to_string(example.Client.width()) + "x" + std::to_string(example.Client.height()) +
                   " in mode " + std::to_string(mode));
      resizeClient(example.Client);
      EXPECT_EQ(Form->VideoWindowMain->pos(), QPoint(0, 0));
      EXPECT_EQ(Form->VideoWindowMain->size(), example.Mode[mode]);
    }
    Form->CycleDisplayMode();
  }
  EXPECT_EQ(Form->FDisplayMode, 0) << "three steps return to the start";
  // A step resizes at once, for the current client area.
  EXPECT_EQ(Form->VideoWindowMain->size(), examples[2].Mode[0]);
  Form->CycleDisplayMode();
  EXPECT_EQ(Form->VideoWindowMain->size(), examples[2].Mode[1]);
}

// ---- Closing --------------------------------------------------------------------

class CloseTest : public MainWindowFixture {};

TEST_F(CloseTest, TheMenusCloseItemClosesAsTheCloseButtonDoes) {
  TfmMain &form = Open();
  form.OpenMediaFile(Media("clip.mpg", "clip.mpg"));
  ASSERT_TRUE(form.FilterGraphMain->Active());
  form.move(120, 90);
  form.resize(520, 430);
  Pump(50);
  // The item as the user finds it: the first entry of the menu "File".
  QAction *file = nullptr;
  for (QAction *action : form.menuBar()->actions())
    if (action->text() == "File")
      file = action;
  ASSERT_TRUE(file && file->menu()) << "no menu File";
  QAction *closeItem = file->menu()->actions().value(0);
  ASSERT_NE(closeItem, nullptr);
  EXPECT_EQ(closeItem->text(), QString::fromUtf8("閉じる(&C)"));

  closeItem->trigger();
  EXPECT_TRUE(WaitUntil([&] { return !form.isVisible(); }, 5s, true)) << "the window stayed open";
  EXPECT_FALSE(form.FilterGraphMain->Active()) << "the graph was not released";
  // Read while the window still exists; the reset that follows destroys it and so makes it write
  // the settings.
  const QRect outer = form.frameGeometry();
  Form.reset();
  TIniSet stored(Path("pravon2.xml"));
  EXPECT_EQ(QRect(stored.Left(), stored.Top(), stored.Width(), stored.Height()), outer)
      << "the bounds are written when the window goes";
}

// ---- Key assignments from the menu ----------------------------------------------------

class KeyAssignsMenuTest : public MainWindowFixture {};

TEST_F(KeyAssignsMenuTest, OkStoresTheKeysCancelStoresNothing) {
  Open();
  AnswerNextModal([](QWidget *modal) {
    modal->findChild<QLineEdit *>("EditD")->setText("k");
    modal->findChild<QPushButton *>("ButtonOK")->click();
  });
  Form->MNOptionKeyAssigns->trigger();
  EXPECT_EQ(Form->FIniSet->Keys(), "E=E,R=R,A=A,S=S,D=K,F=F,Z=Z,X=X,C=C,V=V");
  EXPECT_EQ(Form->FKeyAssigns->TranslateKey('K'), 'D');

  // Default takes effect at once and Cancel does not undo it, so the keys in force and the stored
  // text differ afterwards: K means K again, while the settings still hold D=K.
  AnswerNextModal([](QWidget *modal) {
    modal->findChild<QPushButton *>("ButtonDefault")->click();
    modal->findChild<QPushButton *>("ButtonCancel")->click();
  });
  Form->ShowKeyAssigns();
  EXPECT_EQ(Form->FIniSet->Keys(), "E=E,R=R,A=A,S=S,D=K,F=F,Z=Z,X=X,C=C,V=V") << "stored text unchanged";
  EXPECT_EQ(Form->FKeyAssigns->TranslateKey('K'), 'K') << "the defaults are in force at once";
}

// ---- Creation with an unreadable settings file -------------------------------------------

class BrokenSettingsTest : public MainWindowFixture {};

TEST_F(BrokenSettingsTest, TheStartUpTimerWaitsWhileCreationIsHeldUpByTheErrorBox) {
  WriteFileBytes(QString::fromStdString(Path("pravon2.xml")), "<not xml");
  const std::string clip = Media("clip.mpg", "clip.mpg");
  bool waited = false;
  AnswerNextModal([&](QWidget *modal) {
    Pump(1500); // TimerInit ticks meanwhile
    waited = Form == nullptr; // the window is still being created
    modal->close();
  });
  // The constructor does not return while the error box is open, and Form is assigned after it
  // returns. A null Form inside the lambda therefore shows that the wait took place during
  // creation.
  Form = std::make_unique<TfmMain>(Strings{clip}, Path("pravon2.xml"));
  EXPECT_TRUE(waited);
  EXPECT_EQ(Caption(), "Pravon2") << "nothing was opened while the box was open";
  // The ticks during the box neither opened the clip nor used up the timer, so a later tick can
  // still do the work.
  EXPECT_TRUE(Form->TimerInit.isActive());
  Form->show();
  ASSERT_TRUE(WaitUntil([&] { return !Form->TimerInit.isActive(); }, 5s, true));
  EXPECT_EQ(Queue(), Strings{clip}) << "opened once, after creation";
}

TEST_F(BrokenSettingsTest, IsReportedAndLeftAloneWhileTheProgramGoesOnWithDefaults) {
  const std::string broken = "<?xml version=\"1.0\"?><Pravon2><unclosed></Pravon2>";
  WriteFileBytes(QString::fromStdString(Path("pravon2.xml")), broken);
  QString reported;
  AnswerNextModal([&](QWidget *modal) {
    auto *box = qobject_cast<QMessageBox *>(modal);
    ASSERT_NE(box, nullptr);
    reported = box->windowTitle();
    box->accept();
  });
  Open();
  EXPECT_EQ(reported, "Pravon");
  // The error must not cut creation short: the objects that the window's commands work through
  // have to exist all the same.
  ASSERT_TRUE(Form->FMpCon && Form->FKeyAssigns && Form->FFolderList && Form->FFileList && Form->FDisplayReSize);
  EXPECT_EQ(Form->FKeyAssigns->TranslateKey('D'), 'D');
  // Destroying the window writes its bounds to this file in the normal case, as CloseTest shows.
  // After a failed read the bytes must stay as they were, so that the user's broken file is not
  // replaced by defaults.
  Form.reset();
  EXPECT_EQ(ReadFileBytes(QString::fromStdString(Path("pravon2.xml"))), broken);
}

} // namespace
