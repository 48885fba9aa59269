#include "settings/uKeyAssigns.h"

#include "platform/uCodePage.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <iterator>
#include <limits>

namespace {

constexpr int ClientWidth = 455;
constexpr int ClientHeight = 179;
constexpr int RowCount = 10;

// Layout of the two columns of five rows.
constexpr int LabelLeft[2] = {24, 200};
constexpr int EditLeft[2] = {112, 288};
constexpr int EditTop[5] = {16, 40, 64, 88, 112};
constexpr int LabelDropBelowEdit = 3; // label tops are 19, 43, ...
constexpr int EditWidth = 25;
constexpr int EditHeight = 20;

QRect ButtonRect(int left, int top) { return QRect(left, top, 75, 25); }

// The first character of `text` (a surrogate pair counts as one), upper-cased
// with the user's locale, in CP932. A character whose upper case is longer
// (German sharp s) is kept as it is, so the dialog stores one character.
std::string FirstCharacterUpper(const QString &text) {
  if (text.isEmpty())
    return {};
  const qsizetype length = (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()) ? 2 : 1;
  const QString first = text.left(length);
  QString upper = QLocale::system().toUpper(first);
  if (upper.size() != first.size())
    upper = first;
  return Utf8ToCp932(upper.toStdString());
}

} // namespace

TfmKeyAssigns::TfmKeyAssigns(QWidget *owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fmKeyAssigns"));
  setWindowTitle(QStringLiteral("操作キー変更"));
  QFont formFont(QStringLiteral("ＭＳ Ｐゴシック"));
  formFont.setPixelSize(12);
  setFont(formFont);
  setFixedSize(ClientWidth, ClientHeight);
  CreateComponents();
  CenterOnScreen();
}

void TfmKeyAssigns::CreateComponents() {
  ButtonOK = new QPushButton(QStringLiteral("OK"), this);
  ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  ButtonOK->setGeometry(ButtonRect(372, 8));
  ButtonOK->setDefault(true);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);

  ButtonCancel = new QPushButton(QStringLiteral("キャンセル"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  ButtonCancel->setGeometry(ButtonRect(372, 38));
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Made before the labels and edits so that it lies beneath them.
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setGeometry(8, 8, 353, 161);

  // Keys text order is E, R, A, S, D, F, Z, X, C, V; the rows are laid out
  // D S / F A / C V / X Z / R E, in which order they are also made and tabbed.
  QLineEdit *editD = AddRow('D', "データ再生", 0, 0);
  QLineEdit *editS = AddRow('S', "データ停止", 1, 0);
  QLineEdit *editF = AddRow('F', "次のファイルへ", 0, 1);
  QLineEdit *editA = AddRow('A', "前のファイルへ", 1, 1);
  QLineEdit *editC = AddRow('C', "早送り", 0, 2);
  QLineEdit *editV = AddRow('V', "もっと早送り", 1, 2);
  QLineEdit *editX = AddRow('X', "巻戻し", 0, 3);
  QLineEdit *editZ = AddRow('Z', "もっと巻戻し", 1, 3);
  QLineEdit *editR = AddRow('R', "ボリュームUP", 0, 4);
  QLineEdit *editE = AddRow('E', "ボリュームDWN", 1, 4);
  FRows = {{{'E', editE}, {'R', editR}, {'A', editA}, {'S', editS}, {'D', editD},
            {'F', editF}, {'Z', editZ}, {'X', editX}, {'C', editC}, {'V', editV}}};

  ButtonDefault = new QPushButton(QStringLiteral("Default"), this);
  ButtonDefault->setObjectName(QStringLiteral("ButtonDefault"));
  ButtonDefault->setGeometry(ButtonRect(278, 136));
  connect(ButtonDefault, &QPushButton::clicked, this, &TfmKeyAssigns::ButtonDefaultClick);

  QWidget *const tabOrder[] = {ButtonOK, ButtonCancel, editD, editS, editF, editA, editC,
                               editV,    editX,        editZ, editR, editE, ButtonDefault};
  for (size_t i = 1; i < std::size(tabOrder); ++i)
    QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

QLineEdit *TfmKeyAssigns::AddRow(char letter, const char *caption, int column, int row) {
  const QString suffix(QChar::fromLatin1(letter));
  auto *label = new QLabel(QString::fromUtf8(caption), this);
  label->setObjectName(QStringLiteral("Label") + suffix);
  label->move(LabelLeft[column], EditTop[row] + LabelDropBelowEdit);
  label->adjustSize();

  auto *edit = new QLineEdit(this);
  edit->setObjectName(QStringLiteral("Edit") + suffix);
  edit->setGeometry(EditLeft[column], EditTop[row], EditWidth, EditHeight);
  // Only directly typed characters: a composed (input method) text could
  // not name a key.
  edit->setAttribute(Qt::WA_InputMethodEnabled, false);
  edit->setInputMethodHints(Qt::ImhNone);
  edit->setMaxLength(std::numeric_limits<int>::max());
  // Until SetKeys, the edits show the default keys and FKeyList is empty, so
  // every key passes through unchanged.
  edit->setText(suffix);
  return edit;
}

void TfmKeyAssigns::CenterOnScreen() {
  const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->geometry().center());
  move(frame.topLeft());
}

void TfmKeyAssigns::showEvent(QShowEvent *event) {
  CenterOnScreen();
  QDialog::showEvent(event);
}

void TfmKeyAssigns::SetKeys(const std::string &text) {
  FKeyList.SetCommaText(text);
  if (FKeyList.Count() < RowCount)
    FKeyList.SetCommaText(DefaultKeysText);
  for (const TKeyRow &row : FRows)
    row.Edit->setText(QString::fromStdString(Cp932ToUtf8(FKeyList.ValueOf(std::string(1, row.Letter)))));
}

std::string TfmKeyAssigns::GetKeys() {
  std::string text;
  for (const TKeyRow &row : FRows) {
    if (!text.empty())
      text += ',';
    text += row.Letter;
    text += '=';
    text += FirstCharacterUpper(row.Edit->text());
  }
  FKeyList.SetCommaText(text);
  return text;
}

uint8_t TfmKeyAssigns::TranslateKey(uint8_t key) const { return FKeyList.CommandLetter(key); }

void TfmKeyAssigns::ButtonDefaultClick() { SetKeys(std::string()); }
