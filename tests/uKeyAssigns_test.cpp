// Key assignments: the comma text of the keys, the dialog's edits, the
// translation of key bytes into command letters, the dialog itself, and the
// key byte of Qt's key codes.
#include "app/uVirtualKey.h"
#include "settings/uKeyAssigns.h"
#include "settings/uKeyList.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

using TEntries = std::vector<std::string>;

// Copies the list by index into a plain vector, so one EXPECT_EQ compares count, order and text
// and prints both sides when they differ.
TEntries EntriesOf(const TKeyList &list) {
  TEntries entries;
  for (int i = 0; i < list.Count(); ++i)
    entries.push_back(list.Strings(i));
  return entries;
}

TEntries Split(std::string_view text) {
  TKeyList list;
  list.SetCommaText(text);
  return EntriesOf(list);
}

// Built before main runs, by the parser that CommaTextRules checks. A comparison with it shows
// that the dialog holds the parsed DefaultKeysText, and says nothing about what that text
// contains.
const TEntries DefaultEntries = Split(DefaultKeysText);

// ---------------------------------------------------------------- comma text

TEST(KeyList, CommaTextRules) {
  // Text is a std::string so that one case can carry a NUL. That literal is given its length, 7
  // bytes, since it would otherwise end at the NUL and leave the rule untested.
  struct TCase {
    std::string Text;
    TEntries Expected;
  };
  // A separator is one comma with the blanks around it: "E= ,R=R" leaves "E=" at the space, then
  // takes the comma along, which makes two entries. "E=,,R=R" has two commas and gives three. The
  // byte 0x81 takes the next byte with it, so 0x2C, 0x20 or 0x22 there ends nothing. The literal
  // "a\x01" "b" is in two pieces because b would otherwise count as a hex digit of the escape.
  const TCase cases[] = {
      {"", {}},
      {" \t\r\n", {}},
      {"a,b", {"a", "b"}},
      {" \t a , b ", {"a", "b"}},
      {"E=E R=R", {"E=E", "R=R"}},          // a space ends an entry like a comma
      {"a\x01" "b", {"a", "b"}},             // so does any byte 1..32
      {"E=,,R=R", {"E=", "", "R=R"}},       // empty entries are kept
      {"E= ,R=R", {"E=", "R=R"}},           // the comma after the space is consumed with it
      {"a,", {"a", ""}},                    // a comma as last byte adds an empty entry
      {"a, ", {"a"}},                       // but not when blanks follow it
      {",", {"", ""}},
      {std::string("a,b\0c,d", 7), {"a", "b"}}, // NUL ends the text
      {"\"E=K\",R=R", {"E=K", "R=R"}},
      {"\"E=\"\"K\"\"\",R", {"E=\"K\"", "R"}},    // doubled quotes stand for one
      {"\"a b,c\" d", {"a b,c", "d"}},            // quoted blanks and commas are kept
      {"\"\",x", {"", "x"}},
      {"\"E=K\"X", {"E=K", "X"}},                 // text after the closing quote starts a new entry
      {"\"E=K", {"E=K"}},                         // an unclosed quote runs to the end, whole
      {"E=\x81\x2CX,R=R", {"E=\x81\x2CX", "R=R"}}, // a second byte that looks like a comma
      {"E=\x81\x20,R", {"E=\x81\x20", "R"}},       // ... or like a space
      {"\"E=\x81\x22\",R", {"E=\x81\x22", "R"}},   // ... or like a quote, inside quotes
      {"E=\x81", {"E=\x81"}},                      // a lead byte as the last byte
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    EXPECT_EQ(Split(c.Text), c.Expected);
  }
}

TEST(KeyList, NamesAndValuesSplitAtFirstEquals) {
  struct TCase {
    std::string Entry, Name, Value;
  };
  // The first "=" divides, so "E=K=L" has the value "K=L". Without an "=" both parts are empty,
  // and the text E alone is not a name.
  const TCase cases[] = {
      {"E=K", "E", "K"},   {"E=", "E", ""},       {"E", "", ""},
      {"=K", "", "K"},     {"E=K=L", "E", "K=L"},
      {"\x81\x3D=K", "\x81\x3D", "K"}, // the second byte of a double-byte character is no "="
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Entry));
    TKeyList list;
    // The quotes keep the text one entry, so index 0 is the whole case. A text with a quote of its
    // own would need it doubled first; none here has one.
    list.SetCommaText("\"" + c.Entry + "\"");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Names(0), c.Name);
    EXPECT_EQ(list.Values(0), c.Value);
  }
}

TEST(KeyList, NamesAreFoundWithoutRegardToCase) {
  TKeyList list;
  // Positions count from 0 and include X, which has no name. Both spellings of E find entry 1, so
  // the earlier entry hides the later one and ValueOf gives K, not L. With the M entry in front at
  // 3, a compare that folded the second byte would answer 3 to both double-byte lookups.
  list.SetCommaText("X,e=K,E=L,\x83\x61=M,\x83\x41=N");
  EXPECT_EQ(list.IndexOfName("E"), 1);
  EXPECT_EQ(list.IndexOfName("e"), 1);
  EXPECT_EQ(list.ValueOf("E"), "K");
  EXPECT_EQ(list.IndexOfName("X"), -1); // an entry without "=" has no name
  // ValueOf gives an empty string for a missing name as well as for an empty value; IndexOfName
  // tells the two apart with its -1.
  EXPECT_EQ(list.ValueOf("Q"), "");
  // Double-byte names are compared exactly, although 0x61 and 0x41 are a and A.
  EXPECT_EQ(list.IndexOfName("\x83\x41"), 4);
  EXPECT_EQ(list.IndexOfName("\x83\x61"), 3);
}

// ---------------------------------------------------------- dialog contents

QLineEdit *Edit(TfmKeyAssigns &dialog, char letter) {
  auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("Edit") + QChar::fromLatin1(letter));
  EXPECT_NE(edit, nullptr) << letter;
  return edit;
}

// toStdString gives UTF-8, while the key texts hold CP932 bytes: a full-width K is "Ｋ" here and
// 0x82 0x6A there.
std::string EditText(TfmKeyAssigns &dialog, char letter) { return Edit(dialog, letter)->text().toStdString(); }

using TTranslations = std::vector<std::pair<uint8_t, uint8_t>>; // key byte -> command letter
using TEditTexts = std::map<char, std::string>;                 // UTF-8, as the edits show them

class KeyAssignsTest : public testing::Test {
protected:
  // gtest builds a new fixture for each test, so each starts with a dialog on which SetKeys has
  // not been called. Within a table loop one dialog serves all cases. A QApplication must exist
  // before this widget is built.
  TfmKeyAssigns Dialog{nullptr};

  void ExpectTranslations(const TTranslations &translations) {
    for (const auto &[key, letter] : translations)
      EXPECT_EQ(int(Dialog.TranslateKey(key)), int(letter)) << "key " << int(key);
  }
  void ExpectEdits(const TEditTexts &texts) {
    for (const auto &[letter, text] : texts)
      EXPECT_EQ(EditText(Dialog, letter), text) << "Edit" << letter;
  }
};

TEST_F(KeyAssignsTest, BeforeAnyKeysEveryKeyPassesThroughAndEditsShowDefaults) {
  EXPECT_EQ(Dialog.KeyList().Count(), 0);
  ExpectEdits({{'E', "E"}, {'R', "R"}, {'A', "A"}, {'S', "S"}, {'D', "D"},
               {'F', "F"}, {'Z', "Z"}, {'X', "X"}, {'C', "C"}, {'V', "V"}});
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int key = 0; key < 256; ++key)
    ASSERT_EQ(Dialog.TranslateKey(uint8_t(key)), key);
}

TEST_F(KeyAssignsTest, DefaultKeysTranslateEveryKeyToItself) {
  for (const std::string text : {"", DefaultKeysText}) {
    Dialog.SetKeys(text);
    EXPECT_EQ(EntriesOf(Dialog.KeyList()), DefaultEntries);
    for (int key = 0; key < 256; ++key)
      ASSERT_EQ(Dialog.TranslateKey(uint8_t(key)), key) << "text " << text;
  }
}

TEST_F(KeyAssignsTest, SetKeysFillsEditsAndTranslates) {
  struct TCase {
    const char *Name;
    std::string Text;
    TEditTexts Edits;
    // A value is looked up by name without regard to case, so a name that comes twice counts with
    // its first value in both places: with E=K,e=L the key L matches nothing.
    TTranslations Translations;
  };
  // The count decides first: with one or nine entries the defaults are used, while ten are taken
  // even when E is missing and V stands twice. Then the key is compared with the first byte of
  // each value, and the first match returns the first byte of the name; without a match the key
  // itself returns. With D=K, K gives D, and D matches no value and passes through, so both give
  // D. The names p, q and r are the bytes 112 to 114, the codes of F1 to F3.
  const TCase cases[] = {
      {"D on K", "E=E,R=R,A=A,S=S,D=K,F=F,Z=Z,X=X,C=C,V=V", {{'D', "K"}, {'S', "S"}},
       {{'K', 'D'}, {'D', 'D'}, {'S', 'S'}}},
      {"S and D swapped", "E=E,R=R,A=A,S=D,D=S,F=F,Z=Z,X=X,C=C,V=V", {{'S', "D"}, {'D', "S"}},
       {{'S', 'D'}, {'D', 'S'}}},
      {"R and D on K: the earlier entry wins", "E=E,R=K,A=A,S=S,D=K,F=F,Z=Z,X=X,C=C,V=V", {},
       {{'K', 'R'}, {'R', 'R'}, {'D', 'D'}}},
      {"O claimed by D", "E=E,R=R,A=A,S=S,D=O,F=F,Z=Z,X=X,C=C,V=V", {}, {{'O', 'D'}, {'D', 'D'}}},
      {"empty X", "E=E,R=R,A=A,S=S,D=D,F=F,Z=Z,X=,C=C,V=V", {{'X', ""}}, {{'X', 'X'}, {0, 0}}},
      {"only E=K: default instead", "E=K", {{'E', "E"}, {'D', "D"}}, {{'K', 'K'}, {'E', 'E'}}},
      {"nine entries: default instead", "E=K,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C", {{'E', "E"}},
       {{'K', 'K'}}},
      {"ten entries without E", "R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V,V=V", {{'E', ""}, {'V', "V"}},
       {{'E', 'E'}}},
      {"lower-case names reach F1..F3", "E=E,A=A,S=S,D=D,F=F,Z=Z,X=X,p=K,q=L,r=M",
       {{'R', "M"}, {'C', ""}, {'V', ""}}, {{'K', 112}, {'L', 113}, {'M', 114}}},
      {"a later r is shadowed by R", "E=E,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,r=M", {{'R', "R"}},
       {{'M', 'M'}, {'R', 'R'}}},
      {"names without case: first value counts", "E=K,e=L,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C",
       {{'E', "K"}}, {{'K', 'E'}, {'L', 'L'}}},
      {"lower-case name shown in its edit", "e=K,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V",
       {{'E', "K"}}, {{'K', 'e'}}},
      {"whole value shown, first byte compared", "E=Kx,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V",
       {{'E', "Kx"}}, {{'K', 'E'}, {'x', 'x'}}},
      {"quoted entry", "\"E=K\",R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,\"V=\"\"\"", {{'E', "K"}, {'V', "\""}},
       {{'K', 'E'}, {'"', 'V'}}},
      {"spaces between entries", " E=K , R=R,A=A S=S,D=D,F=F,Z=Z,X=X,C=C,V=V ", {{'E', "K"}, {'A', "A"}},
       {{'K', 'E'}}},
      {"entries without name or value match nothing", "=K,E,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C",
       {{'E', ""}}, {{'K', 'K'}, {'E', 'E'}}},
      {"double-byte value", "E=\x82\x6A,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V", {{'E', "Ｋ"}},
       {{0x82, 'E'}, {0x6A, 0x6A}}},
  };
  // The cases share one dialog, so each also shows that SetKeys clears what the last one left:
  // "ten entries without E" must blank an edit that held E after the defaults before it.
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Dialog.SetKeys(c.Text);
    ExpectEdits(c.Edits);
    ExpectTranslations(c.Translations);
  }
}

TEST_F(KeyAssignsTest, DoubleByteCharacterWithCommaOrSpaceAsSecondByteStaysInItsEntry) {
  for (const std::string second : {"\x2C", "\x20"}) {
    SCOPED_TRACE(int(second[0]));
    Dialog.SetKeys("E=\x81" + second + ",R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V");
    // If 0x81 did not protect its second byte, the comma case would gain an empty entry and count
    // 11. The space case would still count 10, because the space and the comma after it are one
    // separator; there the check of Values(0) finds the lost byte.
    ASSERT_EQ(Dialog.KeyList().Count(), 10);
    EXPECT_EQ(Dialog.KeyList().Values(0), "\x81" + second);
    EXPECT_EQ(Dialog.KeyList().Strings(1), "R=R");
    EXPECT_EQ(Dialog.TranslateKey(0x81), 'E');
  }
}

TEST_F(KeyAssignsTest, GetKeysBuildsTextFromFirstCharacterUpperCased) {
  struct TCase {
    const char *Name;
    TEditTexts Edits; // the others keep their letters
    std::string Text;
    int Count;
    TTranslations Translations;
  };
  // GetKeys takes the first character of each edit, upper-cased and turned into CP932, and adds no
  // quotes. A typed comma therefore acts as a separator when the text is parsed: "E=,,R=R" makes
  // 11 entries and leaves E empty. A typed space merges with the comma after it, so the count
  // stays 10. The emoji is one character although QString holds it as two units, so it becomes a
  // single "?" and the x is dropped.
  const TCase cases[] = {
      {"defaults", {}, DefaultKeysText, 10, {{'E', 'E'}, {'V', 'V'}}},
      {"k stored as K", {{'D', "k"}}, "E=E,R=R,A=A,S=S,D=K,F=F,Z=Z,X=X,C=C,V=V", 10, {{'K', 'D'}}},
      {"Kx stored as K", {{'D', "Kx"}}, "E=E,R=R,A=A,S=S,D=K,F=F,Z=Z,X=X,C=C,V=V", 10,
       {{'K', 'D'}, {'x', 'x'}}},
      {"empty X", {{'X', ""}}, "E=E,R=R,A=A,S=S,D=D,F=F,Z=Z,X=,C=C,V=V", 10, {{'X', 'X'}}},
      {"comma in E", {{'E', ","}}, "E=,,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V", 11,
       {{'E', 'E'}, {',', ','}}},
      {"space in E", {{'E', " "}}, "E= ,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V", 10, {{'E', 'E'}}},
      {"digit", {{'C', "7"}}, "E=E,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=7,V=V", 10, {{'7', 'C'}}},
      {"full-width k becomes two CP932 bytes", {{'E', "ｋ"}},
       "E=\x82\x6A,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V", 10, {{0x82, 'E'}}},
      {"Greek alpha upper-cased", {{'E', "αβ"}}, "E=\x83\x9F,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V", 10, {}},
      {"character outside CP932 is one ?", {{'E', "😀x"}},
       "E=?,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V", 10, {{'?', 'E'}}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // The table names just the changed edits, so the others must be back at their defaults first;
    // otherwise the text of the last case would carry over.
    Dialog.SetKeys("");
    for (const auto &[letter, text] : c.Edits)
      Edit(Dialog, letter)->setText(QString::fromStdString(text));
    EXPECT_EQ(Dialog.GetKeys(), c.Text);
    // GetKeys also parses the text it returns into the dialog's own list, so calling it puts the
    // typed keys in force.
    EXPECT_EQ(EntriesOf(Dialog.KeyList()), Split(c.Text));
    EXPECT_EQ(Dialog.KeyList().Count(), c.Count);
    ExpectTranslations(c.Translations);
  }
}

TEST_F(KeyAssignsTest, CommaInEditELeavesAnEmptyValueAndOneEmptyEntry) {
  Edit(Dialog, 'E')->setText(QStringLiteral(","));
  // Called for its effect on the list. The first comma ends "E=", and the second ends the empty
  // entry behind it.
  Dialog.GetKeys();
  const TKeyList &list = Dialog.KeyList();
  ASSERT_EQ(list.Count(), 11);
  EXPECT_EQ(list.Strings(0), "E=");
  EXPECT_EQ(list.Strings(1), "");
  EXPECT_EQ(list.ValueOf("E"), "");
}

TEST_F(KeyAssignsTest, GetKeysRoundTripsThroughSetKeys) {
  // A shared key, a swap, an empty value and a double-byte value. The text comes back unchanged
  // because each value is empty or one upper-case character; "Kx" would come back as "K".
  Dialog.SetKeys("E=E,R=K,A=A,S=D,D=S,F=F,Z=Z,X=,C=C,V=\x82\x6A");
  const std::string text = Dialog.GetKeys();
  EXPECT_EQ(text, "E=E,R=K,A=A,S=D,D=S,F=F,Z=Z,X=,C=C,V=\x82\x6A");
  TfmKeyAssigns other(nullptr);
  other.SetKeys(text);
  EXPECT_EQ(other.GetKeys(), text);
}

TEST_F(KeyAssignsTest, KeyPropertyTranslatesTheStoredByte) {
  Dialog.SetKeys("E=E,R=R,A=A,S=S,D=K,F=F,Z=Z,X=X,C=C,V=V");
  EXPECT_EQ(Dialog.Key(), 0); // nothing handed over yet
  Dialog.SetKey('K');
  EXPECT_EQ(Dialog.Key(), 'D');
  Dialog.SetKey(112);
  EXPECT_EQ(Dialog.Key(), 112);
  // The translation uses the keys in force at the time of reading.
  Dialog.SetKey('K');
  Dialog.ButtonDefaultClick();
  EXPECT_EQ(Dialog.Key(), 'K');
}

// ------------------------------------------------------------ dialog window

TEST_F(KeyAssignsTest, LayoutIsFixed) {
  EXPECT_FALSE(Dialog.isVisible());
  EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("操作キー変更"));
  EXPECT_EQ(Dialog.size(), QSize(455, 179));
  EXPECT_EQ(Dialog.minimumSize(), QSize(455, 179));
  EXPECT_EQ(Dialog.maximumSize(), QSize(455, 179));
  // QFont::family returns the name that was asked for, so this holds on machines without that font
  // too.
  EXPECT_EQ(Dialog.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
  EXPECT_EQ(Dialog.font().pixelSize(), 12);

  auto *bevel = Dialog.findChild<QFrame *>(QStringLiteral("Bevel1"));
  ASSERT_NE(bevel, nullptr);
  EXPECT_EQ(bevel->geometry(), QRect(8, 8, 353, 161));
  EXPECT_EQ(bevel->frameShadow(), QFrame::Sunken);
  EXPECT_NE(bevel->frameShape(), QFrame::NoFrame);

  struct TButton {
    const char *Name, *Caption;
    QRect Geometry;
  };
  for (const TButton &b : {TButton{"ButtonOK", "OK", {372, 8, 75, 25}},
                           TButton{"ButtonCancel", "キャンセル", {372, 38, 75, 25}},
                           TButton{"ButtonDefault", "Default", {278, 136, 75, 25}}}) {
    auto *button = Dialog.findChild<QPushButton *>(QString::fromUtf8(b.Name));
    ASSERT_NE(button, nullptr) << b.Name;
    EXPECT_EQ(button->text(), QString::fromUtf8(b.Caption));
    EXPECT_EQ(button->geometry(), b.Geometry) << b.Name;
    // The std::string makes this compare text; two const char pointers would compare addresses. OK
    // must be the default button because Enter in an edit clicks that one.
    EXPECT_EQ(button->isDefault(), b.Caption == std::string("OK")) << b.Name;
  }

  struct TRow {
    char Letter;
    const char *Caption;
    int LabelX, EditX, Top;
  };
  const TRow rows[] = {
      {'D', "データ再生", 24, 112, 16},    {'S', "データ停止", 200, 288, 16},
      {'F', "次のファイルへ", 24, 112, 40}, {'A', "前のファイルへ", 200, 288, 40},
      {'C', "早送り", 24, 112, 64},        {'V', "もっと早送り", 200, 288, 64},
      {'X', "巻戻し", 24, 112, 88},        {'Z', "もっと巻戻し", 200, 288, 88},
      {'R', "ボリュームUP", 24, 112, 112},  {'E', "ボリュームDWN", 200, 288, 112},
  };
  for (const TRow &row : rows) {
    SCOPED_TRACE(row.Letter);
    auto *label = Dialog.findChild<QLabel *>(QStringLiteral("Label") + QChar::fromLatin1(row.Letter));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8(row.Caption));
    EXPECT_EQ(label->pos(), QPoint(row.LabelX, row.Top + 3));
    QLineEdit *edit = Edit(Dialog, row.Letter);
    EXPECT_EQ(edit->geometry(), QRect(row.EditX, row.Top, 25, 20));
    EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(edit->maxLength(), std::numeric_limits<int>::max());
  }
}

TEST_F(KeyAssignsTest, EditsTakeLongTextsWhole) {
  const QString longText(100000, QChar('k'));
  Edit(Dialog, 'D')->setText(longText);
  EXPECT_EQ(Edit(Dialog, 'D')->text().size(), longText.size());
  // QLineEdit cuts text at 32767 characters unless told otherwise. 40000 lies beyond that, so a
  // limit left in place would show as a shorter text.
  Dialog.SetKeys("E=E,R=R,A=A,S=S,D=" + std::string(40000, 'K') + ",F=F,Z=Z,X=X,C=C,V=V");
  EXPECT_EQ(Edit(Dialog, 'D')->text().size(), 40000);
}

TEST_F(KeyAssignsTest, TabOrderRunsFromOKThroughTheEditsToDefault) {
  const QStringList expected = {"ButtonOK", "ButtonCancel", "EditD", "EditS", "EditF",
                                "EditA",    "EditC",        "EditV", "EditX", "EditZ",
                                "EditR",    "EditE",        "ButtonDefault", "ButtonOK"};
  QStringList walked;
  QWidget *widget = Dialog.findChild<QPushButton *>(QStringLiteral("ButtonOK"));
  ASSERT_NE(widget, nullptr);
  walked << widget->objectName();
  while (walked.size() < expected.size()) {
    // The loop takes at least one step, so the walk leaves the current widget, and it passes over
    // widgets that Tab does not stop at, such as labels.
    do
      widget = widget->nextInFocusChain();
    while (!(widget->focusPolicy() & Qt::TabFocus));
    walked << widget->objectName();
  }
  EXPECT_EQ(walked, expected);
}

// Runs the dialog modally; `act` runs inside its event loop.
int ExecWith(TfmKeyAssigns &dialog, std::function<void()> act) {
  // The zero timer is queued before exec and fires once the dialog's loop runs. The action must
  // close the dialog, or exec does not return.
  QTimer::singleShot(0, &dialog, std::move(act));
  return dialog.exec();
}

// sendEvent returns after the event is handled, so no waiting is needed. An edit passes Return and
// Escape on to its dialog, which then accepts or rejects.
void Type(QWidget *target, int key, const QString &text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

TEST_F(KeyAssignsTest, ShownCentredOnTheScreen) {
  // Shows that the lambda ran; the test would otherwise pass without having checked anything.
  bool checked = false;
  ExecWith(Dialog, [&] {
    const QRect screen = Dialog.screen()->geometry();
    const QPoint offset = Dialog.frameGeometry().center() - screen.center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    EXPECT_EQ(Dialog.size(), QSize(455, 179));
    checked = true;
    Dialog.reject();
  });
  EXPECT_TRUE(checked);
}

TEST_F(KeyAssignsTest, OKAndEnterAccept) {
  Dialog.SetKeys("E=E,R=R,A=A,S=S,D=K,F=F,Z=Z,X=X,C=C,V=V");
  EXPECT_EQ(ExecWith(Dialog, [&] { Dialog.findChild<QPushButton *>(QStringLiteral("ButtonOK"))->click(); }),
            QDialog::Accepted);
  EXPECT_EQ(ExecWith(Dialog, [&] { Type(Edit(Dialog, 'S'), Qt::Key_Return); }), QDialog::Accepted);
  // Accepting alone changes nothing; the owner asks GetKeys for the text.
  EXPECT_EQ(Dialog.KeyList().ValueOf("D"), "K");
  EXPECT_EQ(Dialog.TranslateKey('K'), 'D');
}

TEST_F(KeyAssignsTest, EscAndCancelRejectAndKeepTypedText) {
  Dialog.SetKeys("");
  const int escResult = ExecWith(Dialog, [&] {
    QLineEdit *editD = Edit(Dialog, 'D');
    editD->setFocus();
    // Selecting the D first makes the typed k replace it instead of joining it.
    editD->selectAll();
    Type(editD, Qt::Key_K, QStringLiteral("k"));
    Type(editD, Qt::Key_Escape);
  });
  EXPECT_EQ(escResult, QDialog::Rejected);
  EXPECT_EQ(EditText(Dialog, 'D'), "k");
  EXPECT_EQ(EntriesOf(Dialog.KeyList()), DefaultEntries);

  // Opening again shows what was typed; Cancel keeps it too.
  const int cancelResult = ExecWith(Dialog, [&] {
    EXPECT_EQ(EditText(Dialog, 'D'), "k");
    Dialog.findChild<QPushButton *>(QStringLiteral("ButtonCancel"))->click();
  });
  EXPECT_EQ(cancelResult, QDialog::Rejected);
  EXPECT_EQ(EditText(Dialog, 'D'), "k");
  EXPECT_EQ(Dialog.TranslateKey('K'), 'K');
  // Cancel does not undo the edits, so GetKeys still picks up the k and puts D=K in force. An
  // owner that wants Cancel to hold must not call it after a rejected exec.
  EXPECT_EQ(Dialog.GetKeys(), "E=E,R=R,A=A,S=S,D=K,F=F,Z=Z,X=X,C=C,V=V");
}

TEST_F(KeyAssignsTest, DefaultTakesEffectAtOnceEvenWhenCancelled) {
  Dialog.SetKeys("E=E,R=K,A=A,S=D,D=S,F=F,Z=Z,X=X,C=C,V=V");
  const int result = ExecWith(Dialog, [&] {
    // The unsaved Q shows that ButtonDefault refills the edits as well as the list. The button
    // leaves the dialog open, so the Cancel click still decides the result.
    Edit(Dialog, 'E')->setText(QStringLiteral("Q"));
    Dialog.findChild<QPushButton *>(QStringLiteral("ButtonDefault"))->click();
    Dialog.findChild<QPushButton *>(QStringLiteral("ButtonCancel"))->click();
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(EntriesOf(Dialog.KeyList()), DefaultEntries);
  EXPECT_EQ(EditText(Dialog, 'E'), "E");
  EXPECT_EQ(EditText(Dialog, 'R'), "R");
  EXPECT_EQ(Dialog.TranslateKey('K'), 'K');
  EXPECT_EQ(Dialog.TranslateKey('S'), 'S');
}

// ----------------------------------------------------------------- key byte

TEST(VirtualKey, QtKeysGiveTheVirtualKeyCodes) {
  struct TCase {
    int QtKey;
    Qt::KeyboardModifiers Mods;
    int Code;
  };
  const auto none = Qt::NoModifier;
  const auto keypad = Qt::KeypadModifier;
  // Keypad digits count from 96, so 5 gives 101, while Key_5 without the keypad flag would give
  // the character code of '5'. F1 to F24 run from 112 to 135; F25 gives 0, the answer for keys
  // without a code. The shifted characters follow the US layout, where @ stands over 2.
  const TCase cases[] = {
      {Qt::Key_A, none, 'A'},       {Qt::Key_Z, none, 'Z'},       {Qt::Key_K, Qt::ShiftModifier, 'K'},
      {Qt::Key_0, none, '0'},       {Qt::Key_9, none, '9'},       {Qt::Key_F1, none, 112},
      {Qt::Key_F2, none, 113},      {Qt::Key_F3, none, 114},      {Qt::Key_F12, none, 123},
      {Qt::Key_F24, none, 135},     {Qt::Key_F25, none, 0},       {Qt::Key_Shift, none, 16},
      {Qt::Key_Control, none, 17},  {Qt::Key_Alt, none, 18},      {Qt::Key_AltGr, none, 18},
      {Qt::Key_Meta, none, 91},     {Qt::Key_Backspace, none, 8}, {Qt::Key_Tab, none, 9},
      {Qt::Key_Backtab, none, 9},   {Qt::Key_Return, none, 13},   {Qt::Key_Enter, keypad, 13},
      {Qt::Key_Pause, none, 19},    {Qt::Key_CapsLock, none, 20}, {Qt::Key_Escape, none, 27},
      {Qt::Key_Space, none, 32},    {Qt::Key_PageUp, none, 33},   {Qt::Key_PageDown, none, 34},
      {Qt::Key_End, none, 35},      {Qt::Key_Home, none, 36},     {Qt::Key_Left, none, 37},
      {Qt::Key_Up, none, 38},       {Qt::Key_Right, none, 39},    {Qt::Key_Down, none, 40},
      {Qt::Key_Print, none, 44},    {Qt::Key_Insert, none, 45},   {Qt::Key_Delete, none, 46},
      {Qt::Key_Menu, none, 93},     {Qt::Key_NumLock, none, 144}, {Qt::Key_ScrollLock, none, 145},
      // US punctuation keys, plain and shifted, name the key.
      {Qt::Key_Semicolon, none, 186},  {Qt::Key_Colon, none, 186},     {Qt::Key_Equal, none, 187},
      {Qt::Key_Plus, none, 187},       {Qt::Key_Comma, none, 188},     {Qt::Key_Less, none, 188},
      {Qt::Key_Minus, none, 189},      {Qt::Key_Underscore, none, 189}, {Qt::Key_Period, none, 190},
      {Qt::Key_Greater, none, 190},    {Qt::Key_Slash, none, 191},     {Qt::Key_Question, none, 191},
      {Qt::Key_QuoteLeft, none, 192},  {Qt::Key_AsciiTilde, none, 192}, {Qt::Key_BracketLeft, none, 219},
      {Qt::Key_BraceLeft, none, 219},  {Qt::Key_Backslash, none, 220}, {Qt::Key_Bar, none, 220},
      {Qt::Key_BracketRight, none, 221}, {Qt::Key_BraceRight, none, 221}, {Qt::Key_Apostrophe, none, 222},
      {Qt::Key_QuoteDbl, none, 222},
      // Shifted digits name their digit key.
      {Qt::Key_Exclam, Qt::ShiftModifier, '1'}, {Qt::Key_At, none, '2'},         {Qt::Key_NumberSign, none, '3'},
      {Qt::Key_Dollar, none, '4'},     {Qt::Key_Percent, none, '5'},    {Qt::Key_AsciiCircum, none, '6'},
      {Qt::Key_Ampersand, none, '7'},  {Qt::Key_Asterisk, none, '8'},   {Qt::Key_ParenLeft, none, '9'},
      {Qt::Key_ParenRight, none, '0'},
      // Keypad keys have codes of their own; with Num Lock off they are the main keys.
      {Qt::Key_0, keypad, 96},         {Qt::Key_5, keypad, 101},        {Qt::Key_9, keypad, 105},
      {Qt::Key_Asterisk, keypad, 106}, {Qt::Key_Plus, keypad, 107},     {Qt::Key_Minus, keypad, 109},
      {Qt::Key_Period, keypad, 110},   {Qt::Key_Comma, keypad, 110},    {Qt::Key_Slash, keypad, 111},
      {Qt::Key_Home, keypad, 36},      {Qt::Key_Delete, keypad, 46},    {Qt::Key_Clear, keypad, 12},
      {Qt::Key_5, keypad | Qt::ShiftModifier, 101},
      // Keys without a code.
      {Qt::Key_unknown, none, 0},      {Qt::Key_Adiaeresis, none, 0},   {0, none, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "Qt key 0x" << std::hex << c.QtKey << " mods 0x" << c.Mods.toInt());
    EXPECT_EQ(int(VirtualKeyFromQt(c.QtKey, c.Mods)), c.Code);
    // The call with one argument cannot carry the keypad flag, so Key_5 would give '5' and not
    // 101; those cases are left out. The others must give the same code without their modifiers,
    // which shows that Shift does not count.
    if (!c.Mods.testFlag(Qt::KeypadModifier)) {
      EXPECT_EQ(int(VirtualKeyFromQt(c.QtKey)), c.Code);
    }
  }
}

} // namespace
