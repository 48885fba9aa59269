#include "overlay/uFileList.h"

#include "lists/uDisplayName.h"
#include "platform/uXShape.h"

#include <QApplication>
#include <QBitmap>
#include <QFile>
#include <QFontMetrics>
#include <QListWidget>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
constexpr int kItemHeight = 12;
const QColor kLime(0x00, 0xff, 0x00);

// Keeps every line 12 pixels high, whatever the font's own line spacing.
class TFixedHeightDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kItemHeight);
    return size;
  }
};

// The form's face, 12 pixels high as a cell: ascent and descent (as Qt rounds
// them) together fill the 12-pixel line. The original face's em is its cell;
// a substitute's may be taller (13 for IPAPGothic at 12 pixels, 17 for Noto
// Sans CJK JP) and would lose the tops of accents and the tails of g, j, p,
// q, y, so it is drawn at the largest size whose cell still fits.
QFont OverlayFont(bool bold) {
  QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
  font.setBold(bold);
  // Every pixel of a letter is lime or black: the cut-out then takes the whole
  // letter and nothing of its ground, where smoothed edges would leave a dark
  // fringe of half-black pixels around it over a bright picture.
  font.setStyleStrategy(QFont::NoAntialias);
  for (int size = kItemHeight; size > 1; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).height() <= kItemHeight)
      break;
  }
  return font;
}

// Black ground, lime text, and the platform's selection colours in every
// state: the overlay is never the active window, so the inactive colours
// are the ones actually drawn.
QPalette ListPalette() {
  QPalette palette = QApplication::palette();
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  const QColor highlightedText = palette.color(QPalette::Active, QPalette::HighlightedText);
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, Qt::black);
    palette.setColor(group, QPalette::Base, Qt::black);
    palette.setColor(group, QPalette::Text, kLime);
    palette.setColor(group, QPalette::WindowText, kLime);
    palette.setColor(group, QPalette::Highlight, highlight);
    palette.setColor(group, QPalette::HighlightedText, highlightedText);
  }
  return palette;
}

std::string WithoutCrLf(const std::string &text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    else
      result += text[i];
  }
  return result;
}

// The bytes a line stands for; lines added without them count as their text
// encoded back to file-system bytes.
std::string LineBytes(const QListWidgetItem *item) {
  const QVariant bytes = item->data(Qt::UserRole);
  if (bytes.isValid())
    return bytes.toByteArray().toStdString();
  return QFile::encodeName(item->text()).toStdString();
}
} // namespace

// Bypassing the window manager (an override-redirect window), the overlay
// stands where the program puts it, over the main window's lower part: a
// manager places a managed window as it likes (XWayland's under weston puts a
// transient one at a fixed place on the desktop), and may give it a frame or
// the focus. The main window moves it along (TfmMain::PlaceFileList).
TfmFileList::TfmFileList(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint),
      ListBoxFileIchiran(new QListWidget(this)), FShape(std::make_unique<TShapeLibrary>()) {
  setWindowTitle(QStringLiteral("fmFileList"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFont(OverlayFont(false));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::black);
  setPalette(palette);
  setAutoFillBackground(true);

  QListWidget *list = ListBoxFileIchiran;
  list->setObjectName(QStringLiteral("ListBoxFileIchiran"));
  list->setFrameShape(QFrame::NoFrame);
  list->setFocusPolicy(Qt::NoFocus);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSortingEnabled(false);
  list->setUniformItemSizes(true);
  list->setItemDelegate(new TFixedHeightDelegate(list));
  list->setFont(OverlayFont(true));
  list->setPalette(ListPalette());
  list->setAutoFillBackground(true);

  // Anything that can change the rendered pixels re-cuts the window's shape.
  FShapeTimer.setSingleShot(true);
  FShapeTimer.setInterval(0);
  connect(&FShapeTimer, &QTimer::timeout, this, [this] { UpdateShape(); });
  // The timer is the connections' context: a member, it goes before the base
  // destructor deletes the list, whose clearing would otherwise call into a
  // half-destroyed window.
  const auto schedule = [this] { ScheduleShape(); };
  QTimer *const context = &FShapeTimer;
  QAbstractItemModel *model = list->model();
  connect(model, &QAbstractItemModel::rowsInserted, context, schedule);
  connect(model, &QAbstractItemModel::rowsRemoved, context, schedule);
  connect(model, &QAbstractItemModel::modelReset, context, schedule);
  connect(model, &QAbstractItemModel::dataChanged, context, schedule);
  connect(model, &QAbstractItemModel::layoutChanged, context, schedule);
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, context, schedule);
  connect(list->verticalScrollBar(), &QScrollBar::valueChanged, context, schedule);
  connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, context, schedule);

  resize(206, 140);
  hide();
}

TfmFileList::~TfmFileList() = default;

void TfmFileList::SelectFile(const std::string &name) {
  if (name.empty())
    return;
  const std::string wanted = WithoutCrLf(name);
  QListWidget *list = ListBoxFileIchiran;
  if (list->count() == 0) {
    AddName(wanted);
    return;
  }
  for (int row = 0; row < list->count(); ++row) {
    if (WithoutCrLf(LineBytes(list->item(row))) != wanted)
      continue;
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(list->item(row));
  }
}

void TfmFileList::Clear() { ListBoxFileIchiran->clear(); }

void TfmFileList::AddName(const std::string &name) {
  const QByteArray bytes = QByteArray::fromStdString(name);
  auto *item = new QListWidgetItem(DisplayName(name));
  item->setData(Qt::UserRole, bytes);
  ListBoxFileIchiran->addItem(item);
}

std::vector<std::string> TfmFileList::Names() const {
  std::vector<std::string> names;
  for (int row = 0; row < ListBoxFileIchiran->count(); ++row)
    names.push_back(LineBytes(ListBoxFileIchiran->item(row)));
  return names;
}

int TfmFileList::SelectedIndex() const {
  const QModelIndexList selected = ListBoxFileIchiran->selectionModel()->selectedRows();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void TfmFileList::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Cut now, before the window is mapped, so its black never flashes.
  FShapeTimer.stop();
  UpdateShape();
}

void TfmFileList::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  ListBoxFileIchiran->setGeometry(rect());
  ScheduleShape();
}

void TfmFileList::ScheduleShape() {
  // A hidden overlay is cut when it shows; several changes in one pass of the
  // event loop (a whole list refilled) make one cut.
  if (isVisible())
    FShapeTimer.start();
}

void TfmFileList::UpdateShape() {
  // The list covers the whole window. Its render has the window's own pixels
  // (device pixels: twice the widget's size at a scale of 2), and the cut is
  // made in those same pixels, through X directly: Qt's own mask is counted in
  // its scaled units and could not follow a letter finer than them.
  const QImage image =
      ListBoxFileIchiran->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // (In the bitmap MaskInColor gives, black pixels are the unset ones, so they
  // fall outside the region.)
  const QRegion visible(
      QBitmap::fromImage(image.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskInColor)));
  FShape->CutWindow(winId(), std::vector<QRect>(visible.begin(), visible.end()));
}


QRect FileListBounds(const QRect &ownerFrame) {
  return QRect(ownerFrame.left() + 5, ownerFrame.top() + ownerFrame.height() - 200,
               ownerFrame.width() - 10, 170);
}

QRect VisibleFrame(const QRect &frame, const QRect &client) {
  constexpr int EdgeLimit = 4;
  QRect visible = frame;
  visible.setLeft(std::max(frame.left(), client.left() - EdgeLimit));
  visible.setRight(std::min(frame.right(), client.right() + EdgeLimit));
  visible.setBottom(std::min(frame.bottom(), client.bottom() + EdgeLimit));
  return visible;
}

bool FileListTallEnough(int ownerHeight) { return ownerHeight - 170 >= 170; }

TOSCheck::TOSCheck() = default;
TOSCheck::~TOSCheck() = default;

bool TOSCheck::CanUseLayeredWindows(const char *displayName) {
  FLibrary = std::make_unique<TShapeLibrary>();
  return FLibrary->Loaded() && FLibrary->DisplayHasShape(displayName);
}
