// Play lists: which lines become queue entries, and the play list command on
// the real main window with real files.
#include "lists/uOpenFolder.h"
#include "lists/uOrvelControl.h"
#include "lists/uPlayListCreate.h"
#include "lists/uStringList.h"
#include "media/uFilterGraph.h"
#include "overlay/uFileList.h"
#include "playback/uMpegControl.h"
#include "support/MainWindowFixture.h"
#include "support/ModalRecorder.h"
#include "support/TestFiles.h"
#include "support/Unprivileged.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

// Tests how a play list text becomes the queue and the overlay's names, first on the list filter
// alone, then through OpenPlayList on the real window. Each test gets two existing media files and
// a folder from SetUp. The window tests write a list, arm an answer for the next dialog, run the
// command, and then compare queue, overlay, caption and player. The answer has to be armed before
// the command, because the dialog opens inside that call.
class PlayListTest : public MainWindowFixture {
protected:
  // A and B are full paths, so they stay valid whatever the current directory is. The directory
  // carries a media extension on purpose: it exists, yet must not become an entry.
  void SetUp() override {
    MainWindowFixture::SetUp();
    A = Media("a.mpg", "clip.mpg");
    B = Media("b.wmv", "clip.wmv");
    std::filesystem::create_directories(Path("folder.mpg"));
  }

  // The list's entries after filtering, and the overlay lines it gives.
  static std::pair<Strings, Strings> Filter(const std::string &text) {
    TStringList list;
    list.SetText(text);
    TStringList names;
    // GetFileNames also drops the rejected lines from the list it is given, so the list is read
    // only after this call.
    names.SetText(TPlayListCreate().GetFileNames(list));
    return {Entries(list), Entries(names)};
  }
  static Strings Entries(const TStringList &list) {
    Strings entries;
    for (int i = 0; i < list.Count(); ++i)
      entries.push_back(list.Strings(i));
    return entries;
  }

  // Writes a play list and answers the next dialog with its name.
  std::string WriteList(const std::string &relativePath, const std::string &bytes) {
    const std::string path = Path(relativePath);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, bytes);
    return path;
  }
  // The path is captured by value because the answer runs later, when this function has already
  // returned.
  void ChooseInDialog(const std::string &path) {
    AnswerNextModal([path](QWidget *modal) { TypeFileName(modal, path); });
  }
  std::string A, B;
};

// ---- Which lines are kept ----------------------------------------------------

TEST_F(PlayListTest, OnlyLinesNamingExistingFilesStayInOrderAsWritten) {
  const std::string sub = Media("sub/a.mpg", "clip.mpg");
  const std::string notes = Media("notes.txt", "notes.avi");
  // A named pipe exists under a media name but is no regular file, so a plain existence test would
  // wrongly keep it.
  mkfifo(Path("pipe.mpg").c_str(), 0600);
  struct TCase {
    const char *What;
    std::string Text;
    Strings Queue, Names;
  };
  // Queue holds the lines exactly as written, while Names holds only their last path part; A and
  // sub therefore differ in the queue but both give "a.mpg". The byte-order mark and the added
  // spaces become part of the path, which then names no existing file. The NUL is built with a
  // counted string because a literal would end at it.
  const std::vector<TCase> cases = {
      {"existing, empty, missing, existing, folder",
       A + "\r\n\r\n" + Path("c.avi") + "\r\n" + B + "\r\n" + Path("folder.mpg") + "\r\n",
       {A, B},
       {"a.mpg", "b.wmv"}},
      {"lone LF", A + "\n" + B + "\n", {A, B}, {"a.mpg", "b.wmv"}},
      {"lone CR", A + "\r" + B + "\r", {A, B}, {"a.mpg", "b.wmv"}},
      {"last line without an end", A + "\r\n" + B, {A, B}, {"a.mpg", "b.wmv"}},
      {"a leading space is another path", " " + A + "\r\n" + B, {B}, {"b.wmv"}},
      {"a trailing space too", A + " \r\n", {}, {}},
      {"duplicates stay", A + "\r\n" + A + "\r\n", {A, A}, {"a.mpg", "a.mpg"}},
      {"one name in two folders", A + "\r\n" + sub, {A, sub}, {"a.mpg", "a.mpg"}},
      {"no extension test", notes, {notes}, {"notes.txt"}},
      {"a byte-order mark belongs to the first line", "\xEF\xBB\xBF" + A + "\r\n" + B, {B}, {"b.wmv"}},
      {"a NUL ends the text", A + "\r\n" + std::string(1, '\0') + B, {A}, {"a.mpg"}},
      {"pipes and devices are no files", Path("pipe.mpg") + "\n/dev/null\n" + A, {A}, {"a.mpg"}},
      {"empty", "", {}, {}},
  };
  for (const TCase &c : cases) {
    const auto [queue, names] = Filter(c.Text);
    EXPECT_EQ(queue, c.Queue) << c.What;
    EXPECT_EQ(names, c.Names) << c.What;
  }
}

TEST_F(PlayListTest, RelativeEntriesResolveAgainstTheCurrentDirectoryAndStayAsWritten) {
  // The current directory belongs to the whole process. If the change failed, the relative names
  // would be looked up elsewhere, so the test stops here.
  ASSERT_EQ(chdir(Dir.path().toLocal8Bit().constData()), 0);
  EXPECT_EQ(Filter("a.mpg\r\n./b.wmv\r\nc.avi").first, (Strings{"a.mpg", "./b.wmv"}));
}

// ---- The dialog ----------------------------------------------------------------

TEST_F(PlayListTest, TheDialogAsksForTextFilesAndKeepsThatSetting) {
  Open();
  const std::string list = WriteList("list.txt", A + "\r\n");
  // A failed ASSERT in this lambda leaves only the lambda, not the test, and then no file name is
  // typed.
  AnswerNextModal([list](QWidget *modal) {
    auto *dialog = qobject_cast<QFileDialog *>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("再生リストを開く"));
    EXPECT_EQ(dialog->nameFilters(), QStringList{QString::fromUtf8("再生リスト (*.txt)")});
    TypeFileName(modal, list);
  });
  Form->OpenPlayList();
  EXPECT_EQ(Queue(), Strings{A});
  // The dialog object belongs to the form and outlives the command, so its title and selection can
  // still be read after it closed.
  EXPECT_EQ(Form->OpenDialogMain->windowTitle(), QString::fromUtf8("再生リストを開く"));
  EXPECT_EQ(Form->OpenDialogMain->selectedFiles().value(0).toStdString(), list) << "offered again next time";
}

// ---- The command on the main window ----------------------------------------------

TEST_F(PlayListTest, TheCursorMovesOnFromWhereItStood) {
  struct TCase {
    int Cursor;
    int Kept;
    int Plays;
  };
  // Cursor counts from 0 and Plays from 1. Cursor 3 with five or four kept entries plays the
  // fourth; with three or two kept it points past the end, and play starts again at the first.
  for (const TCase c : {TCase{0, 4, 1}, TCase{3, 5, 4}, TCase{3, 4, 4}, TCase{3, 3, 1}, TCase{3, 2, 1}}) {
    Open();
    // The missing first line must not count: with cursor 3 the fourth kept entry plays, not the
    // fourth line of the text.
    std::string text = Path("missing.mpg") + "\r\n";
    Strings entries;
    for (int i = 1; i <= c.Kept; ++i) {
      entries.push_back(Media(std::to_string(i) + ".mpg", "clip.mpg"));
      text += entries.back() + "\r\n";
    }
    Form->FFolderList->CurrentIndex = c.Cursor;
    ChooseInDialog(WriteList("list.txt", text));
    Form->OpenPlayList();
    const std::string plays = entries[static_cast<size_t>(c.Plays - 1)];
    EXPECT_EQ(Queue(), entries) << "cursor " << c.Cursor << ", " << c.Kept << " kept";
    EXPECT_EQ(Caption(), "(" + std::to_string(c.Plays) + "/" + std::to_string(c.Kept) + ")" + plays);
    EXPECT_EQ(Form->FMpCon->FileName(), plays);
    EXPECT_EQ(Form->FFileList->Names().size(), static_cast<size_t>(c.Kept));
    EXPECT_EQ(Form->FFileList->SelectedIndex(), c.Plays - 1);
    // The window is destroyed so that the next case opens a new one, with no queue or cursor left
    // over.
    Form.reset();
  }
}

TEST_F(PlayListTest, CancelOrAMissingNameShowsTheFileErrorAndChangesNothing) {
  Open();
  Form->OpenMediaFile(A);
  const std::string caption = Caption();
  // Both ways of getting no usable file must end in the same single error box and leave the queue,
  // overlay, caption and player as they were.
  for (const bool cancel : {true, false}) {
    if (cancel)
      AnswerNextModal([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
    else
      ChooseInDialog(Path("typed-missing.txt"));
    TModalRecorder recorder(true);
    Form->OpenPlayList();
    ASSERT_EQ(recorder.Modals().size(), 1u) << (cancel ? "cancel" : "missing name");
    EXPECT_EQ(recorder.Modals()[0].Caption, QString::fromUtf8("ファイルエラー"));
    EXPECT_EQ(recorder.Modals()[0].Text, QString::fromUtf8("ファイルが存在しません。"));
    EXPECT_EQ(recorder.Modals()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(recorder.Modals()[0].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(Queue(), Strings{A});
    EXPECT_EQ(Form->FFileList->Names(), Strings{"a.mpg"});
    EXPECT_EQ(Caption(), caption);
    EXPECT_EQ(Form->FMpCon->FileName(), A);
  }
}

// Reads files with the rights of an ordinary user on this thread, also when
// the tests run as root (who may read anything).
class TScopedFileSystemUser {
public:
  // setfsuid returns the previous id, which is kept for the destructor. It changes file access for
  // the calling thread only, and leaving id 0 also drops root's right to pass over file modes. The
  // value -1 means nothing was changed and nothing is restored.
  TScopedFileSystemUser() : FOld(geteuid() == 0 ? setfsuid(UnprivilegedId) : -1) {}
  ~TScopedFileSystemUser() {
    if (FOld >= 0)
      setfsuid(static_cast<uid_t>(FOld));
  }

private:
  int FOld;
};

TEST_F(PlayListTest, AnUnreadableListReachesTheErrorHandlerAndChangesNothing) {
  Open();
  Form->OpenMediaFile(A);
  const std::string list = WriteList("locked.txt", B + "\r\n");
  chmod(list.c_str(), 0);
  // The other user must be able to search the directory; otherwise the refusal would come from the
  // directory and not from the list file.
  chmod(Dir.path().toLocal8Bit().constData(), 0755);
  const std::string caption = Caption();
  ChooseInDialog(list);
  try {
    // Unwinding destroys this object before the handler runs, so the checks below have the
    // original rights again.
    TScopedFileSystemUser user;
    Form->OpenPlayList();
    ADD_FAILURE() << "an unreadable play list raised nothing";
  } catch (const std::exception &error) {
    const std::string text = error.what();
    EXPECT_NE(text.find(list), std::string::npos) << text;
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
  }
  EXPECT_EQ(Queue(), Strings{A});
  EXPECT_EQ(Form->FFileList->Names(), Strings{"a.mpg"});
  EXPECT_EQ(Caption(), caption);
  EXPECT_EQ(Form->FMpCon->FileName(), A);
}

TEST_F(PlayListTest, AListWithoutExistingFilesEmptiesQueueAndOverlayWhilePlaybackGoesOn) {
  Open();
  Form->OpenMediaFile(A);
  // A second entry that is not playing makes the queue differ from the current file before it is
  // emptied.
  Form->FFolderList->Add(B);
  const std::string caption = Caption();
  // The first pass already empties the queue, so the second checks that a list of missing and
  // blank lines leaves it empty.
  for (const std::string &text : {std::string(), Path("gone.mpg") + "\r\n\r\n"}) {
    ChooseInDialog(WriteList("list.txt", text));
    TModalRecorder recorder(true);
    Form->OpenPlayList();
    // Events get time to run, so a late message or a delayed stop of playback would show in the
    // checks.
    Pump(100);
    EXPECT_TRUE(recorder.Modals().empty()) << "no message";
    EXPECT_TRUE(Queue().empty());
    EXPECT_TRUE(Form->FFileList->Names().empty());
    EXPECT_EQ(Caption(), caption);
    EXPECT_EQ(Form->FMpCon->FileName(), A);
    EXPECT_TRUE(Form->FMpCon->TimerEnabled()) << "the current file goes on playing";
  }
}

TEST_F(PlayListTest, RelativeEntriesNameFilesBesideTheList) {
  const std::string clip = Media("lists/clip.mpg", "clip.mpg");
  Media("lists/sub/other.avi", "clip.avi");
  Media("clip.mpg", "clip.wmv"); // the same name where the test runs: must not be chosen
  // This starts the test beside the wrong clip.mpg, so the command itself has to move to the
  // list's folder.
  ASSERT_EQ(chdir(Dir.path().toLocal8Bit().constData()), 0);
  Open();
  ChooseInDialog(WriteList("lists/list.txt", "clip.mpg\r\nsub/other.avi\r\nmissing.mpg\r\n"));
  Form->OpenPlayList();
  EXPECT_EQ(Queue(), (Strings{"clip.mpg", "sub/other.avi"})) << "kept as written";
  EXPECT_EQ(Caption(), "(1/2)clip.mpg");
  // Queue and caption would read the same for either clip.mpg; the current directory shows which
  // one the name refers to.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(Path("lists")));
  // The next entry is opened by its relative name after the command has returned, which works only
  // while the current directory is still the list's folder.
  Form->PlayNextFile();
  EXPECT_EQ(Form->FMpCon->FileName(), "sub/other.avi");
  EXPECT_TRUE(Form->FilterGraphMain->Active());
  EXPECT_EQ(Caption(), "(2/2)sub/other.avi");
}

} // namespace
