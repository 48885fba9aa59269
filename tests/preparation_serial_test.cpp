// The real program with a next queue entry that preparing its first picture
// could hang on or spend long over: a named pipe without a writer, one whose
// writer never writes (as a stalled mount behaves), a huge PNG picture and a
// huge JPEG one, each named as media. Whatever command then changes the
// queue or its cursor while that entry is being prepared (A, L, F2, F), the
// window answers every key at once (the status bar's volume text changes
// after R or E), and the program closes at once when asked.
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/XKeyboard.h"
#include "support/XWindowProbe.h"
#include <X11/keysym.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Longer than this past the slowest answer with nothing being prepared, a
// key is not answered "at once". (The slowest answer is the time the screen
// reading and the machine's load add: a few milliseconds on a quiet machine,
// more beside busy processes or under a sanitizer.)
constexpr auto AnswerLimit = 200ms;
// Keys are tapped for this long after each command: beyond the moment the
// next entry's preparation starts (300 ms after a file's start).
constexpr auto ProbeSpan = 800ms;

std::string Generated(const std::string &name) { return std::string(PRAVON_TEST_MEDIA_DIR) + "/" + name; }

// A file descriptor closed with its owner.
struct TDescriptor {
  int Fd = -1;
  ~TDescriptor() {
    if (Fd >= 0)
      close(Fd);
  }
};

struct TNextEntry {
  const char *What;
  // Makes the entry at `path`; `holder` keeps what must stay open meanwhile.
  std::function<void(const fs::path &path, TDescriptor &holder)> Make;
  // A picture that takes long to decode: the commands come while its
  // preparation runs.
  bool Decodes;
};

void MakeFifo(const fs::path &path, TDescriptor &) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }
// Opened for reading and writing, the pipe has a writer at once, and it
// never writes: a reader's open returns and its reads wait for ever.
void MakeSilentFifo(const fs::path &path, TDescriptor &holder) {
  MakeFifo(path, holder);
  holder.Fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder.Fd, 0);
}
std::function<void(const fs::path &, TDescriptor &)> LinkTo(const char *generated) {
  return [generated](const fs::path &path, TDescriptor &) { fs::create_hard_link(Generated(generated), path); };
}

const TNextEntry NextEntries[] = {
    {"PipeWithoutWriter", MakeFifo, false},
    {"PipeWithSilentWriter", MakeSilentFifo, false},
    {"HugePng", LinkTo("huge.png"), true},
    {"HugeJpeg", LinkTo("huge.jpg"), true},
};

void PrintTo(const TNextEntry &entry, std::ostream *out) { *out << entry.What; }

// Notices each open of a file (inotify).
class TOpenWatch {
public:
  TOpenWatch() { FNotify.Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }
  bool Watch(const fs::path &path) { return inotify_add_watch(FNotify.Fd, path.c_str(), IN_OPEN) >= 0; }
  // Whether the file was opened since the last call.
  bool Opened() {
    alignas(inotify_event) char events[4096];
    bool opened = false;
    while (read(FNotify.Fd, events, sizeof events) > 0)
      opened = true;
    return opened;
  }

private:
  TDescriptor FNotify;
};

class PreparationTest : public ::testing::TestWithParam<TNextEntry> {
protected:
  void SetUp() override {
    ASSERT_TRUE(Keyboard.Usable()) << "the X server has no XTEST";
    Queue = Run.FolderPath().toStdString() + "/queue";
    fs::create_directory(Queue);
    fs::create_hard_link(Generated("long.mpg"), Queue / "a.mpg");
    // A play list whose file is not there: L empties the queue.
    WriteFileBytes(QString::fromStdString((Queue / "gone.txt").string()), (Queue / "gone.mpg").string() + "\r\n");
  }

  bool FocusOn(Window window) { return Probe.GiveFocus(window); }
  // Waits until the caption names the queue folder's `entry` at `position`.
  ::testing::AssertionResult Shows(const std::string &position, const std::string &entry) {
    const std::string caption = position + (Queue / entry).string();
    if (Probe.WaitFor([&](const std::string &title) { return title == caption; }, 20s) != 0)
      return ::testing::AssertionSuccess();
    std::string titles;
    for (const Window window : Probe.Find([](const std::string &) { return true; }))
      titles += " [" + Probe.Title(window) + "]";
    return ::testing::AssertionFailure() << "the caption is " << Probe.Title(Main) << ", not " << caption
                                         << "; windows:" << titles;
  }

  // Answers the dialog titled `title`: types `path` and confirms it, or,
  // with no path, cancels it.
  void AnswerDialog(const char *title, const std::string &path = {}) {
    const auto isDialog = [title](const std::string &t) { return t == title; };
    const Window dialog = Probe.WaitFor(isDialog, 20s);
    ASSERT_NE(dialog, 0u) << "the dialog " << title << " never came";
    ASSERT_TRUE(FocusOn(dialog));
    Keyboard.Type(path);
    ASSERT_TRUE(WaitUntil(
        [&] {
          // (A completion list that is open takes the first Return.)
          Keyboard.Tap(path.empty() ? XK_Escape : XK_Return);
          return WaitUntil([&] { return Probe.Find(isDialog).empty(); }, 500ms);
        },
        20s))
        << "the dialog " << title << " did not close";
    ASSERT_TRUE(FocusOn(Main));
  }

  // The volume panel of the status bar: right of the time panel, left of the
  // size grip.
  QRect VolumePanel() {
    constexpr int StatusBarHeight = 19, VolumePanelLeft = 310, SizeGripWidth = 20;
    const QRect window = Probe.Geometry(Main);
    return QRect(window.x() + VolumePanelLeft, window.bottom() - StatusBarHeight + 3,
                 window.width() - VolumePanelLeft - SizeGripWidth, StatusBarHeight - 4);
  }

  // Taps R or E, in turn; how long the volume text took to change (10 s:
  // it did not).
  std::chrono::milliseconds AnswerToVolumeKey() {
    const QRect panel = VolumePanel();
    const QImage before = Probe.GrabRoot(panel);
    const auto tapped = std::chrono::steady_clock::now();
    Keyboard.Tap(Louder ? XK_r : XK_e);
    Louder = !Louder;
    const auto deadline = tapped + 10s;
    while (Probe.GrabRoot(panel) == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tapped);
  }
  // The slowest answer to volume keys for ProbeSpan from now.
  std::chrono::milliseconds SlowestAnswer() {
    std::chrono::milliseconds slowest{0};
    const auto end = std::chrono::steady_clock::now() + ProbeSpan;
    while (std::chrono::steady_clock::now() < end)
      slowest = std::max(slowest, AnswerToVolumeKey());
    return slowest;
  }
  // Volume keys for ProbeSpan from now: every one must be answered within
  // AnswerLimit past the usual answer.
  void ExpectEveryKeyAnswered(const std::string &after) {
    ASSERT_TRUE(FocusOn(Main)) << after;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + ProbeSpan;
    std::string answers; // each key's answer, from the command on: the shape of a wait
    while (std::chrono::steady_clock::now() < end) {
      const auto tapped = std::chrono::steady_clock::now();
      const auto took = AnswerToVolumeKey();
      answers += " " + std::to_string(took.count()) + "@" +
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(tapped - start).count());
      if (took > Usual + AnswerLimit) {
        ADD_FAILURE() << "a volume key after " << after << " took " << took.count() << " ms (usually at most "
                      << Usual.count() << " ms); answers (ms@ms):" << answers;
        return;
      }
    }
  }

  // For an entry that takes long to decode: waits until the file is opened
  // (by the preparation: nothing else opens it) after the last Expect, so
  // that the next command comes while it decodes.
  void WaitForPreparation() {
    if (!GetParam().Decodes)
      return;
    ASSERT_TRUE(WaitUntil([&] { return Opens.Opened(); }, 20s)) << "the next entry was never prepared";
  }

  TProgramRun Run;
  TXWindowProbe Probe;
  TXKeyboard Keyboard;
  TDescriptor Holder;
  TOpenWatch Opens;
  fs::path Queue;
  QProcess *Program = nullptr;
  Window Main = 0;
  bool Louder = true;
  std::chrono::milliseconds Usual{0};
};

// The queue, from the command line: m0 m1 b a, where the m files are not
// there, which the player passes over at once, and b is the entry under test.
// Each command either steps to m1, so that b is next and is prepared, or
// comes while b is being prepared and steps to an entry that is not there:
// only the preparation of b could make it wait.
TEST_P(PreparationTest, TheWindowAnswersAtOnceWhateverTheNextEntry) {
  QStringList queue;
  for (const char *name : {"m0.mpg", "m1.mpg", "b.mpg", "a.mpg"})
    queue << QString::fromStdString((Queue / name).string());
  Program = &Run.Start(queue); // each is opened in turn, a plays throughout
  Main = Probe.WaitFor([&](const std::string &title) { return title == "(4/4)" + (Queue / "a.mpg").string(); }, 30s);
  ASSERT_NE(Main, 0u) << "the queue was never opened";
  ASSERT_TRUE(FocusOn(Main));
  ASSERT_TRUE(WaitUntil([&] { return AnswerToVolumeKey() < 10s; }, 60s)) << "the volume keys are never answered";
  Usual = SlowestAnswer();
  // Made only now: opened as the others were, a huge picture would have
  // been played at the start.
  ASSERT_NO_FATAL_FAILURE(GetParam().Make(Queue / "b.mpg", Holder));
  ASSERT_TRUE(Opens.Watch(Queue / "b.mpg"));

  const auto toM1 = [&](KeySym key, const char *position) {
    Opens.Opened();
    Keyboard.Tap(key);
    ASSERT_TRUE(Shows(position, "m1.mpg"));
    ASSERT_NO_FATAL_FAILURE(ExpectEveryKeyAnswered("stepping to m1"));
    ASSERT_NO_FATAL_FAILURE(WaitForPreparation());
  };
  Keyboard.Tap(XK_f);
  ASSERT_TRUE(Shows("(1/4)", "m0.mpg"));
  ASSERT_NO_FATAL_FAILURE(toM1(XK_f, "(2/4)"));

  Keyboard.Tap(XK_a); // while b is prepared
  ASSERT_TRUE(Shows("(1/4)", "m0.mpg"));
  ASSERT_NO_FATAL_FAILURE(ExpectEveryKeyAnswered("A"));

  ASSERT_NO_FATAL_FAILURE(toM1(XK_f, "(2/4)"));
  Keyboard.Tap(XK_F2); // while b is prepared; cancelled, it starts the first entry again
  ASSERT_NO_FATAL_FAILURE(AnswerDialog("フォルダの選択"));
  ASSERT_TRUE(Shows("(1/4)", "m0.mpg"));
  ASSERT_NO_FATAL_FAILURE(ExpectEveryKeyAnswered("F2"));

  ASSERT_NO_FATAL_FAILURE(toM1(XK_f, "(2/4)"));
  // F steps to b itself: taken away first, it is passed over like the m
  // files, and what F may wait for is only the end of its preparation.
  fs::rename(Queue / "b.mpg", Queue / "b-prepared.mpg");
  Keyboard.Tap(XK_f); // while b is prepared
  ASSERT_TRUE(Shows("(3/4)", "b.mpg"));
  ASSERT_NO_FATAL_FAILURE(ExpectEveryKeyAnswered("F"));
  fs::rename(Queue / "b-prepared.mpg", Queue / "b.mpg");

  ASSERT_NO_FATAL_FAILURE(toM1(XK_a, "(2/4)"));
  Keyboard.Tap(XK_l); // while b is prepared: a play list of a file that is gone empties the queue
  // The name as a user types it into the dialog that shows the program's
  // folder (it starts in the current one), not a whole path: for a path
  // typed from the root, Qt's dialog lists every folder on the way (the
  // system's temporary folder included) and files the lists on the window's
  // thread after it has closed, work that grows with those folders and has
  // nothing to do with the queue.
  ASSERT_NO_FATAL_FAILURE(AnswerDialog("再生リストを開く", "queue/gone.txt"));
  ASSERT_NO_FATAL_FAILURE(ExpectEveryKeyAnswered("L"));
  Keyboard.Tap(XK_f);
  ASSERT_NO_FATAL_FAILURE(ExpectEveryKeyAnswered("F in an empty queue"));
  EXPECT_TRUE(Shows("(2/4)", "m1.mpg")) << "the play list did not empty the queue";

  const auto asked = std::chrono::steady_clock::now();
  Probe.RequestClose(Main);
  EXPECT_EQ(TProgramRun::WaitForExit(*Program, 10000), 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  EXPECT_LE(took, 2s) << "the program took " << took.count() << " ms to close";
}

INSTANTIATE_TEST_SUITE_P(NextEntries, PreparationTest, ::testing::ValuesIn(NextEntries),
                         [](const auto &info) { return std::string(info.param.What); });

} // namespace
