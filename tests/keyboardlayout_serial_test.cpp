// Key bytes under the French (AZERTY) and German (QWERTZ) layouts, pressed
// through the X server (XTEST) with the layout switched by setxkbmap: letters
// A-Z follow what the key types, every other key its place on the US layout.
// Runs alone: it changes the X server's keyboard layout and moves the focus.
#include "app/uVirtualKey.h"
#include "settings/IniSetting.h"
#include "settings/uKeyAssigns.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <map>

#include "support/XKeyboard.h"
#include "support/XWindowProbe.h"
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {

// The layout of the X server's keyboard, the US one again at the end of
// the scope.
class TLayoutSwitch {
public:
  ~TLayoutSwitch() { Use("us"); }
  static bool Use(const char *layout) { return QProcess::execute("setxkbmap", {"-layout", layout}) == 0; }
};

// A focused window that keeps, for each press, Qt's key and the key byte the
// main window's dispatcher takes from it.
class TKeyRecorder : public QWidget {
public:
  struct TPress {
    int QtKey = 0;
    uint8_t Byte = 0;
  };
  std::vector<TPress> Presses;

protected:
  void keyPressEvent(QKeyEvent *event) override {
    Presses.push_back({event->key(), VirtualKeyOfPress(event->key(), event->modifiers(), event->nativeScanCode())});
  }
};

class KeyboardLayoutTest : public MainWindowFixture {
protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    ASSERT_TRUE(Keyboard.Usable()) << "the X server has no XTEST";
  }
  // Waits until the focus is in `window`.
  static void Focus(QWidget &window) {
    window.activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }, 10s, true))
        << "the window never got the keyboard focus";
  }
  // Taps the key (with Shift when asked) into the recorder; the last press
  // that is not Shift itself.
  TKeyRecorder::TPress Press(TKeyRecorder &recorder, unsigned keycode, bool shift = false) {
    recorder.Presses.clear();
    const unsigned shiftCode = Keyboard.Code(XK_Shift_L);
    if (shift)
      Keyboard.Press(shiftCode);
    Keyboard.TapCode(keycode);
    if (shift)
      Keyboard.Release(shiftCode);
    const auto arrived = [&] {
      for (const auto &press : recorder.Presses)
        if (press.QtKey != Qt::Key_Shift)
          return true;
      return false;
    };
    EXPECT_TRUE(WaitUntil(arrived, 10s, true)) << "the press of key code " << keycode << " never arrived";
    for (auto press = recorder.Presses.rbegin(); press != recorder.Presses.rend(); ++press)
      if (press->QtKey != Qt::Key_Shift)
        return *press;
    return {};
  }
  // Switches the layout and waits until Qt types by it: the key of US
  // `probe` gives Qt key `expected`.
  void SwitchTo(TKeyRecorder &recorder, const char *layout, KeySym probe, int expected) {
    ASSERT_TRUE(TLayoutSwitch::Use(layout)) << "setxkbmap -layout " << layout << " failed";
    const unsigned code = UsCodes.at(probe);
    ASSERT_TRUE(WaitUntil([&] { return Press(recorder, code).QtKey == expected; }, 10s, true))
        << "Qt never took up the layout " << layout;
  }

  TXKeyboard Keyboard;
  // The X key codes of the keys, named by what they type on the US layout
  // the X server starts with.
  std::map<KeySym, unsigned> UsCodes;
  void LearnUsCodes(const std::vector<KeySym> &keys) {
    for (const KeySym key : keys)
      UsCodes[key] = Keyboard.Code(key);
  }
};

TEST_F(KeyboardLayoutTest, DigitAndPunctuationKeysGiveTheCodeOfTheirUsPlace) {
  struct TCase {
    const char *Layout;
    KeySym UsKey; // the key, by what it types on the US layout
    bool Shift;
    const char *Types; // what it types under the layout
    uint8_t Byte;
  };
  const std::vector<TCase> cases = {
      {"us", XK_1, false, "1", '1'},
      {"us", XK_1, true, "!", '1'},
      {"us", XK_bracketleft, false, "[", 219},
      {"us", XK_KP_Multiply, false, "keypad *", 106},
      {"fr", XK_1, false, "&", '1'},
      {"fr", XK_1, true, "1", '1'},
      {"fr", XK_2, false, "é", '2'},
      {"fr", XK_7, false, "è", '7'},
      {"fr", XK_8, false, "_", '8'},
      {"fr", XK_0, false, "à", '0'},
      {"fr", XK_minus, false, ")", 189},
      {"fr", XK_equal, false, "=", 187},
      {"fr", XK_bracketleft, false, "dead ^", 219},
      {"fr", XK_comma, false, ";", 188},
      {"fr", XK_q, false, "a", 'A'},
      {"fr", XK_semicolon, false, "m", 'M'},
      {"fr", XK_KP_Multiply, false, "keypad *", 106},
      {"de", XK_y, false, "z", 'Z'},
      {"de", XK_z, false, "y", 'Y'},
      {"de", XK_7, true, "/", '7'},
      {"de", XK_minus, false, "ß", 189},
      {"de", XK_slash, false, "-", 191},
      {"de", XK_bracketright, false, "+", 221},
      {"de", XK_backslash, false, "#", 220},
      {"de", XK_grave, false, "dead ^", 192},
  };
  // The key of US Q types "a" under the French layout; that of US Y types
  // "z" under the German one: once Qt says so, it reads the new layout.
  struct TProbe {
    KeySym UsKey;
    int QtKey;
  };
  const std::map<std::string, TProbe> probes = {
      {"us", {XK_q, Qt::Key_Q}}, {"fr", {XK_q, Qt::Key_A}}, {"de", {XK_y, Qt::Key_Z}}};
  std::vector<KeySym> keys{XK_q, XK_y};
  for (const TCase &c : cases)
    keys.push_back(c.UsKey);
  LearnUsCodes(keys);

  TLayoutSwitch restore;
  TKeyRecorder recorder;
  recorder.show();
  Focus(recorder);
  std::string layout;
  for (const TCase &c : cases) {
    if (layout != c.Layout) {
      layout = c.Layout;
      SwitchTo(recorder, c.Layout, probes.at(layout).UsKey, probes.at(layout).QtKey);
    }
    const auto press = Press(recorder, UsCodes.at(c.UsKey), c.Shift);
    EXPECT_EQ(int(press.Byte), int(c.Byte)) << c.Layout << ": the key that types " << c.Types
                                            << (c.Shift ? " (with Shift)" : "") << ", Qt key 0x" << std::hex
                                            << press.QtKey;
  }
}

TEST_F(KeyboardLayoutTest, ACommandMovedToADigitInTheDialogRunsFromThatKeyUnderAzerty) {
  TfmMain &form = Open();
  const std::string a = Media("a.mpg", "clip.mpg");
  const std::string b = Media("b.mpg", "clip.mpg");
  form.OpenMediaFile(a);
  form.OpenMediaFile(b);
  ASSERT_EQ(Caption(), "(2/2)" + b);
  LearnUsCodes({XK_1, XK_q});
  TLayoutSwitch restore;
  {
    TKeyRecorder recorder;
    recorder.show();
    Focus(recorder);
    SwitchTo(recorder, "fr", XK_q, Qt::Key_A);
  }

  // "Next file" moved to 1 as a French user types it in the dialog: Shift
  // with the key that types "&".
  QTimer::singleShot(0, [&] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto *edit = dialog->findChild<QLineEdit *>("EditF");
    ASSERT_NE(edit, nullptr);
    edit->clear();
    edit->setFocus();
    WaitUntil([&] { return dialog->isActiveWindow() && edit->hasFocus(); }, 10s, true);
    Keyboard.Tap(XK_1, {XK_Shift_L});
    WaitUntil([&] { return !edit->text().isEmpty(); }, 10s, true);
    dialog->findChild<QPushButton *>("ButtonOK")->click();
  });
  form.ShowKeyAssigns();
  ASSERT_EQ(form.FIniSet->Keys(), "E=E,R=R,A=A,S=S,D=D,F=1,Z=Z,X=X,C=C,V=V");

  Focus(form);
  const int expected = form.KeyDispatchCount() + 1;
  Keyboard.TapCode(UsCodes.at(XK_1)); // types "&"
  ASSERT_TRUE(WaitUntil([&] { return form.KeyDispatchCount() >= expected; }, 10s, true));
  EXPECT_EQ(Caption(), "(1/2)" + a) << "the key of 1 runs the command moved to 1";
}

} // namespace
