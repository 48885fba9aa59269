// The keyboard commands, driven as a user drives them: key presses through
// the X server (XTEST) into the focused main window, with real files playing.
// Runs alone: it moves the keyboard focus and changes the keyboard layout.
#include "lists/uOpenFolder.h"
#include "media/uFilterGraph.h"
#include "media/gst/uGstFilterGraph.h"
#include "playback/uMpegControl.h"
#include "settings/IniSetting.h"
#include "settings/uKeyAssigns.h"
#include "support/MainWindowFixture.h"
#include "support/ModalRecorder.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "support/XKeyboard.h"
#include "support/XWindowProbe.h"
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

using Strings = std::vector<std::string>;

class KeysTest : public MainWindowFixture {
protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    ASSERT_TRUE(Keyboard.Usable()) << "the X server has no XTEST";
  }

  // The main window, shown, focused, with long.mpg playing, paused at 30 s.
  TfmMain &OpenPaused() {
    TfmMain &form = Open();
    Long = Media("long.mpg", "long.mpg");
    form.OpenMediaFile(Long);
    Focus();
    // (The first estimate of an MPEG program stream's length can be far off.)
    EXPECT_TRUE(WaitUntil([&] { return form.FMpCon->Max() == 100; }, 10s, true)) << "no length came";
    form.FMpCon->PauseMovie(*form.FilterGraphMain);
    SeekTo(30);
    return form;
  }
  void SeekTo(int32_t seconds) {
    Form->FMpCon->SeekBy('B', Form->FMpCon->Max());
    Form->FMpCon->SeekBy('F', seconds);
  }
  void Focus() {
    Form->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::focusWindow() == Form->windowHandle(); }, 10s, true))
        << "the main window never got the keyboard focus";
  }
  // Taps the key and waits until the window has dispatched every press it
  // made (each modifier's press is dispatched too).
  void Tap(KeySym key, const std::vector<KeySym> &modifiers = {}) {
    const int expected = Form->KeyDispatchCount() + 1 + static_cast<int>(modifiers.size());
    Keyboard.Tap(key, modifiers);
    EXPECT_TRUE(WaitUntil([&] { return Form->KeyDispatchCount() >= expected; }, 10s, true))
        << "the key never reached the dispatcher";
    Pump(50);
  }

  TXKeyboard Keyboard;
  std::string Long;
};

// ---- The three command tables --------------------------------------------------

TEST_F(KeysTest, TheModifiersChooseTheTable) {
  enum class TEffect { Nothing, OpenFileDialog, PlayListDialog, FolderBrowser, AboutBox, Position };
  struct TCase {
    const char *What;
    KeySym Key;
    std::vector<KeySym> Modifiers; // held while the key is tapped
    TEffect Effect;
    int32_t Position; // where a seek from 30 s lands; -1: not looked at
  };
  const std::vector<TCase> cases = {
      {"O", XK_o, {}, TEffect::OpenFileDialog, 30},
      // A cancelled browse starts the queue's first entry again.
      {"Ctrl+O", XK_o, {XK_Control_L}, TEffect::FolderBrowser, -1},
      {"F2", XK_F2, {}, TEffect::FolderBrowser, -1},
      {"Ctrl+Shift+O acts as O", XK_o, {XK_Control_L, XK_Shift_L}, TEffect::OpenFileDialog, 30},
      // Cancelled, the play list dialog reports that there is no file.
      {"L", XK_l, {}, TEffect::PlayListDialog, 30},
      {"Shift+L", XK_l, {XK_Shift_L}, TEffect::Nothing, 30},
      {"F1", XK_F1, {}, TEffect::AboutBox, 30},
      {"Ctrl+Shift+F1", XK_F1, {XK_Control_L, XK_Shift_L}, TEffect::AboutBox, 30},
      {"Shift+F1", XK_F1, {XK_Shift_L}, TEffect::Nothing, 30},
      {"Shift+D", XK_d, {XK_Shift_L}, TEffect::Nothing, 30},
      {"Ctrl+C", XK_c, {XK_Control_L}, TEffect::Nothing, 30},
      {"Shift+C", XK_c, {XK_Shift_L}, TEffect::Position, 90},
      {"Ctrl+Shift+C", XK_c, {XK_Control_L, XK_Shift_L}, TEffect::Position, 31},
      {"Alt+C", XK_c, {XK_Alt_L}, TEffect::Position, 31},
      {"C", XK_c, {}, TEffect::Position, 31},
      {"V", XK_v, {}, TEffect::Position, 40},
      {"X", XK_x, {}, TEffect::Position, 25},
      {"Z", XK_z, {}, TEffect::Position, 10},
      {"Shift+V", XK_v, {XK_Shift_L}, TEffect::Position, 100},
      {"Shift+X", XK_x, {XK_Shift_L}, TEffect::Position, 0},
      {"Shift+Z", XK_z, {XK_Shift_L}, TEffect::Position, 0},
      {"B", XK_b, {}, TEffect::Nothing, 30},
      {"4", XK_4, {}, TEffect::Nothing, 30},
      {"Left", XK_Left, {}, TEffect::Nothing, 30},
      {"F4", XK_F4, {}, TEffect::Nothing, 30},
  };
  TfmMain &form = OpenPaused();
  int browsed = 0;
  form.FFolderList->FolderDialog = [&browsed](QWidget *, QString &) {
    ++browsed;
    return false;
  };
  const std::string caption = Caption();
  for (const TCase &c : cases) {
    // A cancelled browse restarts the first entry: start each case alike.
    form.FMpCon->PlayMovie(*form.FilterGraphMain);
    if (!form.FMpCon->Paused())
      form.FMpCon->PauseMovie(*form.FilterGraphMain);
    SeekTo(30);
    Focus();
    browsed = 0;
    TModalRecorder modals;
    Tap(c.Key, c.Modifiers);
    const auto &seen = modals.Modals();
    switch (c.Effect) {
    case TEffect::OpenFileDialog:
      ASSERT_EQ(seen.size(), 1u) << c.What;
      EXPECT_EQ(seen[0].Caption, QString::fromUtf8("動画ファイルを開く")) << c.What;
      break;
    case TEffect::PlayListDialog:
      ASSERT_EQ(seen.size(), 2u) << c.What;
      EXPECT_EQ(seen[0].Caption, QString::fromUtf8("再生リストを開く")) << c.What;
      EXPECT_EQ(seen[1].Caption, QString::fromUtf8("ファイルエラー")) << c.What;
      EXPECT_EQ(seen[1].Text, QString::fromUtf8("ファイルが存在しません。")) << c.What;
      break;
    case TEffect::AboutBox:
      ASSERT_EQ(seen.size(), 1u) << c.What;
      EXPECT_EQ(seen[0].ClassName, "QMessageBox") << c.What;
      EXPECT_EQ(seen[0].Caption, "Pravon") << c.What;
      break;
    case TEffect::FolderBrowser:
      EXPECT_EQ(browsed, 1) << c.What;
      break;
    default:
      EXPECT_TRUE(seen.empty()) << c.What;
      EXPECT_EQ(browsed, 0) << c.What;
    }
    if (c.Position >= 0) {
      EXPECT_EQ(form.FMpCon->Position(), c.Position) << c.What;
    }
    EXPECT_EQ(Caption(), caption) << c.What;
    EXPECT_EQ(Queue(), Strings{Long}) << c.What;
  }
}

TEST_F(KeysTest, NavigationPauseAndDisplayModeKeys) {
  TfmMain &form = Open();
  const std::string a = Media("a.mpg", "clip.mpg");
  const std::string b = Media("b.wmv", "clip.wmv");
  form.OpenMediaFile(a);
  form.OpenMediaFile(b);
  Focus();
  Tap(XK_f);
  EXPECT_EQ(Caption(), "(1/2)" + a);
  Tap(XK_f);
  EXPECT_EQ(Caption(), "(2/2)" + b);
  Tap(XK_a);
  EXPECT_EQ(Caption(), "(1/2)" + a);
  Tap(XK_s);
  EXPECT_TRUE(form.FMpCon->Paused());
  Tap(XK_s);
  EXPECT_FALSE(form.FMpCon->Paused());
  for (const auto &[key, mode] : {std::pair{XK_q, 1}, {XK_w, 2}, {XK_q, 0}, {XK_w, 1}}) {
    Tap(key);
    EXPECT_EQ(form.FDisplayMode, mode);
  }
  Tap(XK_d);
  EXPECT_EQ(form.FMpCon->FileName(), a);
  EXPECT_TRUE(form.FMpCon->TimerEnabled()) << "D starts the current file again";
}

// ---- Volume ------------------------------------------------------------------

TEST_F(KeysTest, VolumeKeysShowAndStoreTheLevelTheGraphTook) {
  struct TCase {
    int Before;
    KeySym Key;
    int After;
  };
  TfmMain &form = Open();
  ASSERT_EQ(form.FMpCon->StartVolume(), 400);
  const std::string a = Media("a.mpg", "clip.mpg");
  form.OpenMediaFile(a);
  Focus();
  // What reached GStreamer, from the pipeline rather than the graph's own
  // record: v - 10000 hundredths of a dB, and 0 silence.
  auto *gst = dynamic_cast<TGstFilterGraph *>(form.FilterGraphMain.get());
  ASSERT_NE(gst, nullptr);
  const auto reachedGStreamer = [gst](int volume) {
    const auto applied = gst->AppliedVolume();
    return volume == 0 ? applied.Linear == 0.0 : std::abs(applied.Decibels - (volume - 10000) / 100.0) < 1e-5;
  };
  for (const TCase c : {TCase{400, XK_r, 450}, TCase{10000, XK_r, 10000}, TCase{0, XK_e, 0}, TCase{450, XK_e, 400},
                        TCase{1500, XK_F3, 1500}, TCase{10000, XK_F3, 8000}}) {
    form.FilterGraphMain->SetVolume(c.Before);
    Tap(c.Key);
    EXPECT_EQ(form.FilterGraphMain->Volume(), c.After) << c.Before;
    EXPECT_TRUE(reachedGStreamer(c.After)) << c.Before << ": " << gst->AppliedVolume().Decibels << " dB";
    EXPECT_EQ(form.StatusPanel2->text().toStdString(), "Volume:" + std::to_string(c.After)) << c.Before;
    EXPECT_EQ(form.FIniSet->Sound(), c.After) << c.Before;
  }
  form.FilterGraphMain->SetVolume(400);
  Tap(XK_r);
  ASSERT_EQ(form.FIniSet->Sound(), 450);
  Tap(XK_d);
  EXPECT_EQ(form.FilterGraphMain->Volume(), 400) << "files start at the volume read at start-up";
  EXPECT_TRUE(reachedGStreamer(400)) << "files start at the volume read at start-up";

  Form.reset(); // the settings are written
  TfmMain &next = Open();
  EXPECT_EQ(next.FMpCon->StartVolume(), 450) << "the next start begins files at the stored level";
}

TEST_F(KeysTest, AVolumeKeyBeforeAnyFileChangesNothing) {
  TfmMain &form = Open();
  Focus();
  Tap(XK_r);
  Tap(XK_F3);
  EXPECT_EQ(form.StatusPanel2->text(), QString());
  EXPECT_EQ(form.FIniSet->Sound(), 400) << "a silent level would have been stored for every later start";
}

// ---- Assignments, errors, modal dialogs ------------------------------------------

TEST_F(KeysTest, AMovedCommandKeepsItsShiftedFormOnItsNewKey) {
  TfmMain &form = OpenPaused();
  form.FKeyAssigns->SetKeys("E=E,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=K,V=V");
  Tap(XK_k);
  EXPECT_EQ(form.FMpCon->Position(), 31);
  Tap(XK_k, {XK_Shift_L});
  EXPECT_EQ(form.FMpCon->Position(), 91);
}

TEST_F(KeysTest, ACommandErrorIsShownAndTheNextKeyWorks) {
  TfmMain &form = Open();
  const std::string clip = Media("clip.mpg", "clip.mpg");
  form.OpenMediaFile(clip);
  Focus();
  // Replaced meanwhile by something that is no media: D fails to render it.
  std::filesystem::copy_file(std::string(PRAVON_TEST_MEDIA_DIR) + "/notes.avi", clip,
                             std::filesystem::copy_options::overwrite_existing);
  {
    TModalRecorder modals;
    Tap(XK_d);
    ASSERT_EQ(modals.Modals().size(), 1u);
    EXPECT_EQ(modals.Modals()[0].Caption, "Pravon");
    EXPECT_TRUE(modals.Modals()[0].Text.contains("$80040265")) << modals.Modals()[0].Text.toStdString();
  }
  Focus();
  Tap(XK_q);
  EXPECT_EQ(form.FDisplayMode, 1) << "the next key is dispatched normally";

  // Removed: D finds no file and does nothing.
  std::filesystem::remove(clip);
  TModalRecorder modals;
  Tap(XK_d);
  EXPECT_TRUE(modals.Modals().empty());
}

TEST_F(KeysTest, KeysGoToAnOpenModalDialogOnly) {
  TfmMain &form = Open();
  const std::string a = Media("a.mpg", "clip.mpg");
  form.OpenMediaFile(a);
  form.OpenMediaFile(Media("b.mpg", "clip.mpg"));
  Focus();
  const int dispatched = form.KeyDispatchCount();
  const std::string caption = Caption();
  QString typed;
  QTimer::singleShot(0, [&] {
    // Inside the dialog's own loop: F and Q are typed into its edit.
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto *edit = dialog->findChild<QLineEdit *>();
    edit->clear();
    edit->setFocus();
    WaitUntil([&] { return dialog->isActiveWindow() && edit->hasFocus(); }, 10s, true);
    Keyboard.Tap(XK_f);
    Keyboard.Tap(XK_q);
    WaitUntil([&] { return edit->text().size() >= 2; }, 10s, true);
    Pump(300);
    typed = edit->text();
    dialog->reject();
  });
  form.ShowKeyAssigns();
  EXPECT_EQ(form.KeyDispatchCount(), dispatched);
  EXPECT_EQ(Caption(), caption);
  EXPECT_EQ(form.FDisplayMode, 0);
  EXPECT_EQ(typed, "fq") << "the dialog got the keys";
}

// ---- The pause after every dispatch ------------------------------------------------

TEST_F(KeysTest, EveryDispatchRunsPendingEventsThenPauses) {
  TfmMain &form = Open();
  for (const uint8_t key : {uint8_t{'B'}, uint8_t{16}, uint8_t{'Q'}}) {
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    QElapsedTimer clock;
    clock.start();
    form.DispatchKey(key, {});
    EXPECT_TRUE(ran) << "pending events ran inside the dispatch of " << int(key);
    EXPECT_GE(clock.elapsed(), 50) << "the pause after " << int(key);
  }
}

// ---- Layouts ------------------------------------------------------------------------

// Switches the X server's keyboard layout for one scope.
class TScopedLayout {
public:
  explicit TScopedLayout(const char *layout) { FOk = QProcess::execute("setxkbmap", {"-layout", layout}) == 0; }
  ~TScopedLayout() { QProcess::execute("setxkbmap", {"-layout", "us"}); }
  bool Ok() const { return FOk; }

private:
  bool FOk = false;
};

TEST_F(KeysTest, UnderANonLatinLayoutTheKeysStayWhereTheUsLayoutHasThem) {
  TfmMain &form = Open();
  const std::string a = Media("a.mpg", "clip.mpg");
  const std::string b = Media("b.mpg", "clip.mpg");
  form.OpenMediaFile(a);
  form.OpenMediaFile(b);
  const unsigned fKey = Keyboard.Code(XK_f);
  const unsigned qKey = Keyboard.Code(XK_q);
  TScopedLayout russian("ru");
  ASSERT_TRUE(russian.Ok()) << "setxkbmap failed";
  Pump(300); // Qt reads the new keymap
  Focus();
  int expected = form.KeyDispatchCount() + 1;
  Keyboard.TapCode(fKey); // types "а" now
  ASSERT_TRUE(WaitUntil([&] { return form.KeyDispatchCount() >= expected; }, 10s, true));
  EXPECT_EQ(Caption(), "(1/2)" + a);
  expected = form.KeyDispatchCount() + 1;
  Keyboard.TapCode(qKey); // types "й"
  ASSERT_TRUE(WaitUntil([&] { return form.KeyDispatchCount() >= expected; }, 10s, true));
  EXPECT_EQ(form.FDisplayMode, 1);
}

// ---- A held key ---------------------------------------------------------------------

TEST_F(KeysTest, AHeldSeekKeyNestsBoundedAndStopsWithTheKey) {
  // Auto-repeat comes every 40 ms after 660 ms, each dispatch pauses 50 ms:
  // the nesting reaches its bound within the first second of the hold.
  const char *override = std::getenv("PRAVON_HOLD_SECONDS");
  const int holdMs = (override ? std::atoi(override) : 3) * 1000;
  TfmMain &form = Open();
  form.OpenMediaFile(Media("long.mpg", "long.mpg"));
  Focus();
  const unsigned cKey = Keyboard.Code(XK_c);
  // Released from a timer: the test's own code below does not run again
  // until the nested dispatches end, so each time it runs and finds the count
  // of dispatches changed, the last of them has just ended.
  QElapsedTimer clock;
  int64_t releasedAt = -1;
  int dispatchedAtRelease = 0;
  QTimer::singleShot(holdMs, [&] {
    Keyboard.Release(cKey);
    releasedAt = clock.elapsed();
    dispatchedAtRelease = form.KeyDispatchCount();
  });
  clock.start();
  Keyboard.Press(cKey);
  int seenCount = -1;
  int64_t lastDispatchEndedAt = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (form.KeyDispatchCount() != seenCount) {
          seenCount = form.KeyDispatchCount();
          lastDispatchEndedAt = clock.elapsed();
        }
        // Done once released and no dispatch has come for half a second.
        return releasedAt >= 0 && clock.elapsed() - std::max(lastDispatchEndedAt, releasedAt) > 500;
      },
      std::chrono::milliseconds(holdMs + 60000), true));
  const int dispatched = form.KeyDispatchCount();
  const int64_t tail = lastDispatchEndedAt - releasedAt;
  std::cout << "[ held " << holdMs / 1000 << " s: " << dispatched << " dispatches, deepest nesting "
            << form.KeyDispatchDepthPeak() << ", " << dispatched - dispatchedAtRelease
            << " after the release, the last ending " << tail << " ms after it ]\n";
  EXPECT_GT(dispatched, holdMs / 200) << "auto-repeat delivered the held key";
  EXPECT_GT(form.KeyDispatchDepthPeak(), 1) << "presses nested inside the dispatch";
  EXPECT_LE(form.KeyDispatchDepthPeak(), TfmMain::MaxKeyDispatchDepth);
  // Repeats that piled up while the dispatches were nested count once: the
  // seeking stops with the key instead of running on for seconds. Unwinding
  // the nested dispatches takes their 50 ms pauses (about 0.7 s); the ~70
  // repeats of the hold, each dispatched, would take more than 3 s.
  EXPECT_LT(tail, 1500) << "dispatches ran on after the release";
  Focus();
  const int mode = form.FDisplayMode;
  Tap(XK_q);
  EXPECT_EQ(form.FDisplayMode, (mode + 1) % 3) << "still answering keys";
}

} // namespace
