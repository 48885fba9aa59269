// The play queue: the string list's text form and index error, cursor
// navigation, and the folder scan over a real temporary folder.

#include "lists/uNaturalOrder.h"
#include "lists/uOpenFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {
// Reads through Count and Strings and not through Text, so a mistake in SetText cannot be hidden
// by a matching one in Text.
std::vector<std::string> Entries(const TStringList &list) {
  std::vector<std::string> entries;
  for (int i = 0; i < list.Count(); ++i)
    entries.push_back(list.Strings(i));
  return entries;
}

// Uses Add and not SetText, so entries are stored without passing through the line splitting that
// the text tests check.
void Fill(TStringList &list, const std::vector<std::string> &entries) {
  list.Clear();
  for (const std::string &entry : entries)
    list.Add(entry);
}
} // namespace

// ---- string list text form ----

struct TextCase {
  const char *what;
  std::string text;
  std::vector<std::string> entries;
};

TEST(StringListText, SplitsLinesExactly) {
  // CR LF together is one line end, and a CR or LF alone is one too. In "a\r\r\nb" the first CR
  // ends a, the CR LF pair ends an empty line, and b is the last entry. The s suffix keeps the NUL
  // inside the string; a plain literal would be cut there before reaching SetText.
  const TextCase cases[] = {
      {"empty text", "", {}},
      {"CR LF ends", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR", "a\rb", {"a", "b"}},
      {"lone LF", "a\nb", {"a", "b"}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"empty lines are entries", "a\r\n\r\n\nb", {"a", "", "", "b"}},
      {"one empty line", "\r\n", {""}},
      {"last line without end", "a\r\nb", {"a", "b"}},
      {"no trimming", " a \t\r\n\tb ", {" a \t", "\tb "}},
      {"NUL ends the text", "a\r\nb\0c\r\nd"s, {"a", "b"}},
      {"NUL first", "\0a\r\n"s, {}},
      {"bytes kept as they are", "\x83\x5c\\x\r\n\xff", {"\x83\x5c\\x", "\xff"}},
  };
  for (const TextCase &c : cases) {
    TStringList list;
    // Shows that SetText replaces the content: with empty text this entry would otherwise remain.
    list.Add("old entry");
    list.SetText(c.text);
    EXPECT_EQ(Entries(list), c.entries) << c.what;
  }
}

TEST(StringListText, TextEndsEveryEntryWithCrLfAndRoundTrips) {
  TStringList list;
  EXPECT_EQ(list.Text(), "");
  Fill(list, {"a", "", " b ", "/x/y.mpg"});
  // The line end after every entry tells an empty list, whose text is empty, from a list with one
  // empty entry, whose text is a single CR LF.
  EXPECT_EQ(list.Text(), "a\r\n\r\n b \r\n/x/y.mpg\r\n");

  TStringList copy;
  copy.SetText(list.Text());
  EXPECT_EQ(Entries(copy), Entries(list));
}

TEST(StringList, IndexOutsideTheListThrowsWithTheIndex) {
  TStringList list;
  Fill(list, {"a", "b"});
  EXPECT_EQ(list.Strings(1), "b");
  // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end.
  for (int index : {-1, 2, 100}) {
    try {
      (void)list.Strings(index);
      ADD_FAILURE() << "no error for index " << index;
    } catch (const std::out_of_range &error) {
      // Caught as std::out_of_range and then cast, which checks both that the library type derives
      // from it and that the exact type is thrown. A caller may catch either.
      EXPECT_NE(dynamic_cast<const EStringListError *>(&error), nullptr);
      EXPECT_EQ(std::string(error.what()),
                "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

TEST(StringList, CopiesAreIndependent) {
  TOpenFolderDlg queue;
  Fill(queue, {"a"});
  queue.CurrentIndex = 1;
  // The copy takes the cursor along with the entries, and later changes to one queue must not show
  // in the other.
  TOpenFolderDlg copy = queue;
  copy.Add("b");
  EXPECT_EQ(queue.Count(), 1);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.CurrentIndex, 1);
}

// ---- navigation ----

enum class Step { Next, Prev };

// The cursor counts from 1, so cursor 2 means the second entry, and 0 means that none has been
// taken yet.
struct NavigationCase {
  const char *what;
  int count;
  int cursorBefore;
  Step step;
  int cursorAfter;
  const char *fileAfter; // "untouched" when the step must not write it
};

TEST(QueueNavigation, StepsAndWrapsAround) {
  // Next adds one, or goes to 1 when the cursor is at or above the count. Previous subtracts one,
  // but takes the last entry when the result is below 1 or above the count: with 3 entries, 4
  // gives 3, 7 gives 3 and 1 gives 3. An empty queue changes neither cursor nor file.
  const NavigationCase cases[] = {
      {"empty queue, next", 0, 0, Step::Next, 0, "untouched"},
      {"empty queue, previous", 0, 0, Step::Prev, 0, "untouched"},
      {"empty queue keeps a stale cursor", 0, 5, Step::Prev, 5, "untouched"},
      {"fresh queue, next gives the first", 3, 0, Step::Next, 1, "e1"},
      {"fresh queue, previous gives the last", 3, 0, Step::Prev, 3, "e3"},
      {"one entry, next", 1, 1, Step::Next, 1, "e1"},
      {"one entry, previous", 1, 1, Step::Prev, 1, "e1"},
      {"middle, next", 3, 2, Step::Next, 3, "e3"},
      {"middle, previous", 3, 2, Step::Prev, 1, "e1"},
      {"at the count, next wraps", 3, 3, Step::Next, 1, "e1"},
      {"at 1, previous wraps", 3, 1, Step::Prev, 3, "e3"},
      {"above the count, next wraps", 3, 7, Step::Next, 1, "e1"},
      {"one above the count, previous", 3, 4, Step::Prev, 3, "e3"},
      {"far above the count, previous takes the last", 3, 7, Step::Prev, 3, "e3"},
  };
  for (const NavigationCase &c : cases) {
    TOpenFolderDlg queue;
    for (int i = 1; i <= c.count; ++i)
      queue.Add("e" + std::to_string(i));
    queue.CurrentIndex = c.cursorBefore;
    // A marker instead of an empty string, so that a step which writes an empty name is told apart
    // from one that writes nothing.
    std::string file = "untouched";
    if (c.step == Step::Next)
      queue.NextFile(file);
    else
      queue.PrevFile(file);
    EXPECT_EQ(queue.CurrentIndex, c.cursorAfter) << c.what;
    EXPECT_EQ(file, c.fileAfter) << c.what;
  }
}

TEST(QueueNavigation, ShorterRefillThenPreviousKeepsWorking) {
  TOpenFolderDlg queue;
  queue.SetText("a\r\nb\r\nc\r\nd\r\ne\r\n");
  // The cursor stays at 5 after the refill with two entries. Previous first brings it back to 2
  // (y), then to 1 (x), then wraps to 2 (y).
  queue.CurrentIndex = 5;
  queue.SetText("x\r\ny\r\n");
  EXPECT_EQ(queue.CurrentIndex, 5) << "the list never moves the cursor";

  std::string file;
  queue.PrevFile(file);
  EXPECT_EQ(file, "y");
  queue.PrevFile(file);
  EXPECT_EQ(file, "x");
  queue.PrevFile(file);
  EXPECT_EQ(file, "y");
  EXPECT_EQ(queue.CurrentIndex, 2);
}

// ---- natural order of names ----

TEST(NaturalOrder, IgnoresLetterCaseAndSortsNumbersByValue) {
  struct TCase {
    const char *what;
    std::vector<std::string> names; // in the expected order
  };
  // A run of digits compares as one number, so ep2 comes before ep10. Equal values fall back to
  // bytes, which puts ep02 before ep2. The long run of nines does not fit a signed 64-bit integer,
  // so it must still sort last without overflowing.
  const TCase cases[] = {
      {"letter case ignored", {"A.mpg", "a9.mpg", "a10.mpg", "B2.mpg", "Zoo.mpg"}},
      {"numbers by value", {"9.mpg", "10.mpg", "ep.mpg", "ep1.mpg", "ep02.mpg", "ep2.mpg", "ep2a.mpg", "EP3.mpg",
                            "ep10.mpg", "ep99999999999999999999.mpg"}},
      {"equal but for case: upper case first, by bytes", {"A.mpg", "a.mpg", "B.mpg", "b.mpg"}},
      {"equal by value: by bytes", {"X02.mpg", "x2.mpg"}},
      // Folding to lower case puts '_' (0x5F) before every letter, as file managers do.
      {"punctuation against letters", {"a_b.mpg", "AB.mpg", "ab_.mpg"}},
      {"bytes above ASCII after it and unfolded", {"z.mpg", "\xc3\x80.mpg", "\xc3\xa0.mpg", "\xe3\x81\x82.mpg"}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Every rotation and the reverse sort back to the expected order.
    for (std::size_t shift = 0; shift < c.names.size(); ++shift) {
      std::vector<std::string> names = c.names;
      // For names 1 2 3, shift 1 gives 2 3 1 and is then reversed to 1 3 2, while shift 2 gives 3
      // 1 2 and is kept. Varied starting orders bring out a comparison that is not consistent.
      std::rotate(names.begin(), names.begin() + shift, names.end());
      if (shift % 2)
        std::reverse(names.begin(), names.end());
      std::sort(names.begin(), names.end(),
                [](const std::string &a, const std::string &b) { return NaturalLess(a, b); });
      EXPECT_EQ(names, c.names);
    }
    // std::sort requires that no element is less than itself; breaking that is undefined
    // behaviour.
    for (const std::string &name : c.names)
      EXPECT_FALSE(NaturalLess(name, name)) << name;
  }
}

// ---- folder scan ----

class FolderScan : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // The queue holds paths as bytes in the file system's encoding, so expected values are encoded
  // the same way.
  std::string Folder() const { return QFile::encodeName(dir.path()).toStdString(); }
  // The file is left empty and closed when QFile goes out of scope, which is enough because the
  // scan selects by name. A failed ASSERT leaves only this helper, and the test goes on.
  void MakeFile(const QString &name) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
  }
  void MakeFolder(const QString &name) { ASSERT_TRUE(QDir(dir.path()).mkdir(name)); }

  // A browser that answers with `answer`, or cancels when it is empty.
  void Answer(const QString &answer) {
    // The answer is captured by copy because the function is called after Answer has returned. On
    // cancel it still overwrites folder with an empty string, so the queue has to go by the result
    // and not by the folder.
    queue.FolderDialog = [answer](QWidget *, QString &folder) {
      folder = answer;
      return !answer.isEmpty();
    };
  }

  QTemporaryDir dir;
  TOpenFolderDlg queue;
};

TEST_F(FolderScan, TakesTheThreePatternsInOrderWithTheFolderPart) {
  for (const char *name : {"b.avi", "a.mpg", "c.mpeg", "d.wmv", "e.mpg.txt"})
    MakeFile(name);
  Answer(dir.path());
  queue.BrowseFolder(nullptr);
  const std::string f = Folder();
  EXPECT_EQ(queue.FolderPath, f);
  // The result is grouped by pattern, mpg then mpeg then avi, which is why b.avi comes last.
  // Neither d.wmv nor e.mpg.txt matches, as the pattern has to fit the end of the name.
  EXPECT_EQ(Entries(queue),
            (std::vector<std::string>{f + "/a.mpg", f + "/c.mpeg", f + "/b.avi"}));
}

TEST_F(FolderScan, MatchesAnyCaseHiddenNamesAndSubFolders) {
  MakeFile("A.MPG");
  MakeFile(".x.mpg");
  // A folder whose name matches is listed like a file.
  MakeFolder("clips.avi");
  MakeFile("ep10.Avi");
  MakeFile("ep2.avi");
  Answer(dir.path());
  queue.BrowseFolder(nullptr);
  const std::string f = Folder() + "/";
  // Natural order applies within each pattern: both mpg names come first, then the avi names with
  // ep2 before ep10.
  EXPECT_EQ(Entries(queue), (std::vector<std::string>{f + ".x.mpg", f + "A.MPG", f + "clips.avi",
                                                       f + "ep2.avi", f + "ep10.Avi"}));
}

TEST_F(FolderScan, AddFilesAppendsAndTakesTheFolderPartAsWritten) {
  MakeFile("one.mpg");
  queue.Add("kept");
  // The double slash must come back unchanged in the entry, since the folder part is copied and
  // not normalised. The upper-case pattern still finds one.mpg.
  const std::string doubled = Folder() + "//*.MPG";
  queue.AddFiles(doubled);
  // No match and a missing folder both add nothing and raise no error.
  queue.AddFiles(Folder() + "/*.none");
  queue.AddFiles(Folder() + "/missing/*.mpg");
  EXPECT_EQ(Entries(queue), (std::vector<std::string>{"kept", Folder() + "//one.mpg"}));
}

TEST_F(FolderScan, PatternWithoutFolderSearchesTheCurrentDirectory) {
  MakeFile("here.mpg");
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  queue.AddFiles("*.mpg");
  // The current directory belongs to the whole process, so it is restored before the check and
  // before the temporary folder is removed.
  QDir::setCurrent(before);
  EXPECT_EQ(Entries(queue), (std::vector<std::string>{"here.mpg"}));
}

TEST_F(FolderScan, CancelledBrowseChangesNothing) {
  MakeFile("a.mpg");
  Fill(queue, {"x", "y"});
  queue.CurrentIndex = 2;
  queue.FolderPath = "/previous";
  Answer("");
  queue.BrowseFolder(nullptr);
  EXPECT_EQ(Entries(queue), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(queue.CurrentIndex, 2);
  EXPECT_EQ(queue.FolderPath, "/previous");
}

TEST_F(FolderScan, FolderWithoutMediaEmptiesTheQueueAndKeepsTheCursor) {
  MakeFile("d.wmv");
  Fill(queue, {"x", "y", "z"});
  queue.CurrentIndex = 3;
  // Unlike a cancelled browse, a chosen folder replaces the queue even when nothing in it matches.
  // The cursor stays at 3, a stale value that navigation on an empty queue leaves alone.
  Answer(dir.path());
  queue.BrowseFolder(nullptr);
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(queue.CurrentIndex, 3);
  EXPECT_EQ(queue.FolderPath, Folder());
}

TEST_F(FolderScan, SelectFolderWritesOnlyAChosenFolderWithoutTrailingSeparator) {
  std::string path = "kept";
  Answer("");
  EXPECT_FALSE(queue.SelectFolder(path, nullptr));
  EXPECT_EQ(path, "kept");

  // The trailing slash is removed, because the scan puts its own between folder and name.
  Answer(dir.path() + "/");
  EXPECT_TRUE(queue.SelectFolder(path, nullptr));
  EXPECT_EQ(path, Folder());

  const QString japanese = dir.filePath(QStringLiteral("動画"));
  Answer(japanese);
  EXPECT_TRUE(queue.SelectFolder(path, nullptr));
  EXPECT_EQ(path, QFile::encodeName(japanese).toStdString());

  // The root is the exception: without its slash the path would be empty.
  Answer("/");
  EXPECT_TRUE(queue.SelectFolder(path, nullptr));
  EXPECT_EQ(path, "/");
}

// The real folder browser: Qt's directory dialog with the Japanese title,
// owned by the given window; cancelling it writes nothing.
TEST_F(FolderScan, RealBrowserIsTitledAndOwnedAndCanBeCancelledOrAnswered) {
  QWidget owner;
  std::string path = "kept";
  QString title;
  QWidget *parent = nullptr;
  bool accept = false;
  // Runs inside the dialog's own event loop.
  std::function<void()> answerDialog;
  // Everything is captured by reference, so the function can schedule itself again and sees the
  // later change of accept. Title and parent are copied out here, while the dialog still exists.
  answerDialog = [&] {
    // Null as long as the dialog is not open yet, or when the modal widget is of another type; the
    // function then tries again after 10 ms.
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(10, answerDialog);
      return;
    }
    title = dialog->windowTitle();
    parent = dialog->parentWidget();
    if (accept) {
      dialog->setDirectory(dir.path());
      static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it, not its override
    } else {
      dialog->reject();
    }
  };
  // Scheduled before SelectFolder, which blocks until the dialog closes; only a timer served by
  // the dialog's event loop can answer it. FolderDialog is not replaced here, so the queue uses
  // its own browser.
  QTimer::singleShot(0, answerDialog);
  EXPECT_FALSE(queue.SelectFolder(path, &owner));
  EXPECT_EQ(path, "kept");
  EXPECT_EQ(title, QStringLiteral("フォルダの選択"));
  EXPECT_EQ(parent, &owner);

  // The second round reuses the same function, which now accepts with the temporary folder.
  accept = true;
  QTimer::singleShot(0, answerDialog);
  EXPECT_TRUE(queue.SelectFolder(path, &owner));
  EXPECT_EQ(path, Folder());
}
