// What an unlucky or hostile user can put in the program's way: settings
// files with absurd bounds, a settings path that is a pipe or a device,
// values the store cannot read, markup and control characters in names.
// None of it may hang the program, blow up its memory, render as markup, or
// get a file rewritten that must stay as it is.
#include "lists/uOpenFolder.h"
#include "overlay/uFileList.h"
#include "playback/uMpegControl.h"
#include "settings/IniSetting.h"
#include "support/MainWindowFixture.h"
#include "support/ProgramRun.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/XWindowProbe.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The two Japanese element names as Shift_JIS bytes.
const std::string ValuesSjis = "\x93\xE0\x97\x65\x95\xDB\x91\xB6";
const std::string SoundSjis = "\x83\x54\x83\x45\x83\x93\x83\x68";

std::string SettingsFile(const std::string &values) {
  return "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<Pravon2>\r\n  <" + ValuesSjis + ">" + values + "</" +
         ValuesSjis + ">\r\n</Pravon2>\r\n";
}

std::string Bounds(long long top, long long left, long long width, long long height) {
  const auto element = [](const char *name, long long value) {
    return std::string("<") + name + ">" + std::to_string(value) + "</" + name + ">";
  };
  return SettingsFile(element("TOP", top) + element("LEFT", left) + element("WIDTH", width) +
                      element("HEIGHT", height));
}

// The stored bounds of a settings file, as start-up reads them.
QRect StoredBounds(const QString &path) {
  TIniSet store(path.toStdString());
  const int top = store.Top();
  const int left = store.Left();
  return QRect(left, top, store.Width(), store.Height());
}

// Resident memory of a process, in MB; 0 once it is gone.
long ResidentMegabytes(qint64 pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stol(line.substr(6)) / 1024;
  return 0;
}

class HostileProgramTest : public ::testing::Test {
protected:
  Window WaitForTitled(const std::string &title, std::chrono::milliseconds timeout = 20s) {
    return Probe.WaitForTitled(title, timeout);
  }
  QRect Desktop() {
    XWindowAttributes root{};
    XGetWindowAttributes(Probe.display(), DefaultRootWindow(Probe.display()), &root);
    return QRect(0, 0, root.width, root.height);
  }
  // Closes the main window and waits for a clean end.
  void CloseProgram(QProcess &program, Window main) {
    Probe.RequestClose(main);
    EXPECT_EQ(TProgramRun::WaitForExit(program), 0);
  }

  TProgramRun Run;
  TXWindowProbe Probe;
};

// ---- Bounds -------------------------------------------------------------------------------

TEST_F(HostileProgramTest, AHugeStoredSizeIsLimitedToTheDesktop) {
  WriteFileBytes(Run.SettingsPath(), Bounds(0, 0, 2147483647, 2147483647));
  QProcess &program = Run.Start();
  const Window main = WaitForTitled("Pravon2");
  ASSERT_NE(main, 0u);
  const QRect desktop = Desktop();
  EXPECT_TRUE(desktop.contains(Probe.Geometry(main))) << "window fits the desktop";
  // A window of the X limit's size painted its way to gigabytes in seconds.
  long most = 0;
  for (int i = 0; i < 25; ++i) {
    most = std::max(most, ResidentMegabytes(program.processId()));
    std::this_thread::sleep_for(200ms);
  }
#ifdef __SANITIZE_ADDRESS__
  const long limit = 1000; // AddressSanitizer's shadow and quarantine come on top
#else
  const long limit = 300;
#endif
  EXPECT_LT(most, limit) << "MB resident";
  CloseProgram(program, main);
  EXPECT_TRUE(desktop.contains(StoredBounds(Run.SettingsPath()))) << "and what is stored fits too";
}

TEST_F(HostileProgramTest, AWindowOnNoScreenIsBroughtOntoThePrimaryScreen) {
  struct OffScreenCase {
    const char *what;
    long long top, left;
    QPoint expected;
  };
  const OffScreenCase cases[] = {
      {"far above and to the left", -5000, -5000, QPoint(0, 0)},
      {"beyond what X coordinates can hold", 2147483000, 2147483000, QPoint(1920 - 500, 1200 - 400)},
  };
  for (const OffScreenCase &c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Run.SettingsPath(), Bounds(c.top, c.left, 500, 400));
    QProcess &program = Run.Start();
    const Window main = WaitForTitled("Pravon2");
    ASSERT_NE(main, 0u);
    ASSERT_EQ(Desktop(), QRect(0, 0, 1920, 1200)) << "the test's screen";
    EXPECT_EQ(Probe.Geometry(main), QRect(c.expected, QSize(500, 400)));
    CloseProgram(program, main);
    EXPECT_EQ(StoredBounds(Run.SettingsPath()), QRect(c.expected, QSize(500, 400)));
  }
}

// ---- Settings paths that are no plain file --------------------------------------------------

TEST_F(HostileProgramTest, APipeOrADeviceAsSettingsIsReportedAtOnceAndNeverWritten) {
  struct SpecialCase {
    const char *what;
    std::function<void(const fs::path &)> make;
    std::function<bool(const fs::path &)> stillThere;
    // Whether the program takes this path for its settings: a user who is
    // not root can save nothing beside a link to a device (its folder, /dev,
    // is not theirs), so the program keeps its settings in the configuration
    // folder and never opens the link.
    bool chosen;
  };
  const SpecialCase cases[] = {
      {"named pipe", [](const fs::path &p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       [](const fs::path &p) { return fs::is_fifo(fs::symlink_status(p)); }, true},
      {"link to /dev/zero", [](const fs::path &p) { fs::create_symlink("/dev/zero", p); },
       [](const fs::path &p) { return fs::is_symlink(fs::symlink_status(p)); }, geteuid() == 0},
  };
  for (const SpecialCase &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path settings = Run.SettingsPath().toStdString();
    fs::remove(settings);
    c.make(settings);
    const auto started = std::chrono::steady_clock::now();
    QProcess &program = Run.Start();
    if (c.chosen) {
      // The error box (captioned with the application's title) comes instead
      // of a read that blocks for ever or never ends. (Generous: the machine
      // may be busy; a blocked start never shows it at all.)
      const Window box = WaitForTitled("Pravon", 30s);
      ASSERT_NE(box, 0u) << "no error box";
      RecordProperty(std::string("error box after ms, ") + c.what,
                     int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                             .count()));
      Probe.RequestClose(box);
    }
    const Window main = WaitForTitled("Pravon2");
    ASSERT_NE(main, 0u);
    CloseProgram(program, main);
    EXPECT_TRUE(c.stillThere(settings)) << "nothing was written over it";
    EXPECT_EQ(FolderEntries(settings.parent_path()).size(), 2u) << "the program and its settings path, nothing else";
  }
}

// ---- Leftovers of killed saves ----------------------------------------------------------------

TEST(StaleSaveFiles, OnlyOurOwnTemporaryFilesAreRemovedByTheNextSave) {
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  const fs::path settings = folder / "pravon2.xml";
  const std::vector<std::string> stale = {"pravon2.xml.tmpab12cd", "pravon2.xml.tmp000000"};
  const std::vector<std::string> kept = {
      "pravon2.xml.tmpAB12CD",   // not our letters
      "pravon2.xml.tmpab12c",    // too short
      "pravon2.xml.tmpab12cde",  // too long
      "other.xml.tmpab12cd",     // another file's
      "xpravon2.xml.tmpab12cd",  // another file's
      "pravon2.xml.bak",
  };
  for (const std::string &name : stale)
    WriteFileBytes(folder / name, "<Pravon2>");
  for (const std::string &name : kept)
    WriteFileBytes(folder / name, "keep");
  fs::create_directory(folder / "pravon2.xml.tmpzzzzzz"); // not a file
  fs::create_symlink("pravon2.xml.bak", folder / "pravon2.xml.tmpyyyyyy"); // nor a link

  TIniSet store(settings.string());
  store.SetTop(1);
  store.Save();
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {"pravon2.xml", "pravon2.xml.tmpzzzzzz", "pravon2.xml.tmpyyyyyy"});
  std::vector<std::string> entries = FolderEntries(folder);
  std::sort(entries.begin(), entries.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);
}

TEST(StaleSaveFiles, AFailedSaveRemovesNothing) {
  QTemporaryDir dir;
  const fs::path folder = dir.path().toStdString();
  WriteFileBytes(folder / "pravon2.xml.tmpab12cd", "<Pravon2>");
  TIniSet store((folder / "pravon2.xml").string());
  fs::create_directory(folder / "pravon2.xml"); // something the file cannot replace
  EXPECT_THROW(store.Save(), ESettingsError);
  EXPECT_TRUE(fs::exists(folder / "pravon2.xml.tmpab12cd"));
}

// ---- In the test's own process ----------------------------------------------------------------

class HostileWindowTest : public MainWindowFixture {
protected:
  // Creates the main window on `settingsPath` and answers the error box its
  // creation shows; the box's text label is handed to `inspect`.
  void OpenWithErrorBox(const std::string &settingsPath, const std::function<void(QLabel *)> &inspect = {}) {
    bool answered = false;
    AnswerNextModal([&](QWidget *modal) {
      auto *box = qobject_cast<QMessageBox *>(modal);
      ASSERT_NE(box, nullptr);
      answered = true;
      if (inspect)
        inspect(box->findChild<QLabel *>("qt_msgbox_label"));
      box->accept();
    });
    Form = std::make_unique<TfmMain>(std::vector<std::string>{}, settingsPath);
    EXPECT_TRUE(answered) << "no error box";
  }
};

TEST_F(HostileWindowTest, MarkupInAPathIsShownAsItsCharacters) {
  const std::string folder = Path("<h1>HUGE <i>italic");
  fs::create_directory(folder);
  const std::string settings = folder + "/pravon2.xml";
  WriteFileBytes(fs::path(settings), "<not xml");
  OpenWithErrorBox(settings, [&](QLabel *label) {
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_NE(label->text().toStdString().find("<h1>HUGE <i>italic/pravon2.xml"), std::string::npos)
        << label->text().toStdString();
  });
}

TEST_F(HostileWindowTest, AFileWithAnUnreadableValueIsLeftByteForByte) {
  const std::string cases[] = {
      SettingsFile("<TOP>5</TOP><keys><b/>ABC</keys>"),
      SettingsFile("<" + SoundSjis + "><b/>400</" + SoundSjis + ">"),
  };
  for (const std::string &file : cases) {
    SCOPED_TRACE(file);
    const fs::path settings = Path("pravon2.xml");
    WriteFileBytes(settings, file);
    OpenWithErrorBox(settings.string());
    Form->show();
    Form->move(300, 200); // bounds that a save would write
    Pump(100);
    Form.reset();
    EXPECT_EQ(ReadFileBytes(settings), file);
  }
}

TEST_F(HostileWindowTest, ControlCharactersOfANameShowAsVisibleSymbols) {
  const std::string clip = Media("line\nfeed\x1b.mpg", "clip.mpg");
  TfmMain &form = Open();
  form.OpenMediaFile(clip);
  const QString shown = "line\u240Afeed\u241B.mpg";
  EXPECT_EQ(form.windowTitle(), "(1/1)" + Dir.path() + "/" + shown);
  EXPECT_EQ(form.FFileList->ListBoxFileIchiran->item(0)->text(), shown);
  EXPECT_EQ(Queue(), std::vector<std::string>{clip}) << "the path itself stays as given";
  EXPECT_EQ(form.FFileList->Names(), std::vector<std::string>{"line\nfeed\x1b.mpg"});
  EXPECT_EQ(form.FMpCon->FileName(), clip);
}

} // namespace
