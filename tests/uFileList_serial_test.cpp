// The file list overlay as the X server shows it: its black pixels cut out
// over a red window, its text and selection opaque, its line layout. These
// grab the screen, so they run alone.

#include "app/uApplication.h"
#include "overlay/uFileList.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include "support/Wait.h"

#include <functional>
#include <string>
#include <vector>

namespace {
// Lets the event loop run until `done` holds or a generous deadline passes;
// the caller asserts afterwards, so a slow machine only waits longer.
bool WaitUntil(const std::function<bool()> &done) { return ::WaitUntil(done, std::chrono::seconds(5), true); }

bool Exposed(QWidget &widget) {
  return widget.windowHandle() && widget.windowHandle()->isExposed();
}
} // namespace

TEST(FileListShown, FillsItsWindowWithTwelvePixelLinesAndStaysInactive) {
  TfmFileList form(nullptr);
  for (const char *name : {"a.mpg", "b.mpg", "c.mpg"})
    form.AddName(name);
  form.setGeometry(1500, 900, 300, 170);
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Exposed(form); }));
  QListWidget *list = form.ListBoxFileIchiran;
  EXPECT_EQ(list->geometry(), form.rect());
  EXPECT_EQ(list->visualItemRect(list->item(1)).top() - list->visualItemRect(list->item(0)).top(), 12);
  EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 12);
  EXPECT_FALSE(form.isActiveWindow());
}

// ---- transparency on the screen ----

// A red window with the overlay over it, as the screen shows them.
class FileListOnScreen : public ::testing::Test {
protected:
  void SetUp() override {
    background.setWindowFlags(Qt::FramelessWindowHint);
    background.setAutoFillBackground(true);
    QPalette palette = background.palette();
    palette.setColor(QPalette::Window, Qt::red);
    background.setPalette(palette);
    background.setGeometry(100, 100, 500, 400);
    background.show();
    ASSERT_TRUE(WaitUntil([&] { return Exposed(background); }));
    form.setGeometry(overlayRect);
  }

  QImage Screen() const {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, overlayRect.x(), overlayRect.y(), overlayRect.width(), overlayRect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  // How many pixels of rows y0..y1 (overlay coordinates) have exactly `colour`.
  static int Count(const QImage &image, int y0, int y1, QColor colour) {
    int count = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < image.width(); ++x)
        count += image.pixelColor(x, y) == colour;
    return count;
  }

  // Waits until the screen shows what `ok` wants (the X server cuts the
  // window some event-loop turns after the change); returns the last grab.
  QImage ScreenWhen(const std::function<bool(const QImage &)> &ok) {
    QImage image;
    WaitUntil([&] {
      image = Screen();
      return ok(image);
    });
    return image;
  }

  int LineTop(int row) const {
    return form.ListBoxFileIchiran->visualItemRect(form.ListBoxFileIchiran->item(row)).top();
  }

  const QRect overlayRect{150, 150, 300, 170};
  const QColor red{255, 0, 0};
  const QColor lime{0, 255, 0};
  const QColor black{0, 0, 0};
  const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
  QWidget background;
  TfmFileList form{nullptr};
};

TEST_F(FileListOnScreen, BlackIsSeeThroughAndTextAndSelectionAreOpaque) {
  ASSERT_NE(highlight, red);
  for (const char *name : {"alpha.mpg", "beta.mpg", "gamma.mpg"})
    form.AddName(name);
  form.SelectFile("beta.mpg");
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Exposed(form); }));

  const auto selectionOn = [&](int row) {
    return [this, row](const QImage &image) {
      return Count(image, LineTop(row), LineTop(row) + 11, highlight) > 100 &&
             Count(image, 0, image.height() - 1, black) == 0;
    };
  };
  QImage image = ScreenWhen(selectionOn(1));
  EXPECT_EQ(Count(image, 0, image.height() - 1, black), 0) << "a black pixel was not cut out";
  EXPECT_GT(Count(image, LineTop(0), LineTop(0) + 11, lime), 0) << "no lime text on line 1";
  EXPECT_GT(Count(image, LineTop(2), LineTop(2) + 11, lime), 0) << "no lime text on line 3";
  EXPECT_GT(Count(image, LineTop(1), LineTop(1) + 11, highlight), 100) << "no selection bar";
  EXPECT_EQ(Count(image, LineTop(0), LineTop(0) + 11, highlight), 0);
  EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 2), red) << "below the lines";
  EXPECT_EQ(image.pixelColor(image.width() - 2, LineTop(0) + 6), red) << "right of a line";

  // Moving the selection re-cuts the shape: the old bar's place shows red again.
  form.SelectFile("gamma.mpg");
  image = ScreenWhen(selectionOn(2));
  EXPECT_EQ(Count(image, 0, image.height() - 1, black), 0) << "the old bar left black behind";
  EXPECT_EQ(Count(image, LineTop(1), LineTop(1) + 11, highlight), 0);
  EXPECT_GT(Count(image, LineTop(2), LineTop(2) + 11, highlight), 100);
  EXPECT_EQ(image.pixelColor(image.width() - 2, LineTop(1) + 6), red);
}

TEST_F(FileListOnScreen, ResizingWhileShownRecutsTheWindow) {
  form.AddName("one.mpg");
  form.SelectFile("one.mpg");
  form.setGeometry(overlayRect.adjusted(0, 0, -150, 0));
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Exposed(form); }));
  // Widened to the full area, the selection bar must reach its right edge.
  form.setGeometry(overlayRect);
  const int row = LineTop(0) + 6;
  const QImage image = ScreenWhen([&](const QImage &grab) {
    return grab.pixelColor(grab.width() - 2, row) == highlight;
  });
  EXPECT_EQ(image.pixelColor(image.width() - 2, row), highlight);
  EXPECT_EQ(Count(image, 0, image.height() - 1, black), 0);
}

TEST_F(FileListOnScreen, ChangesWhileHiddenAreCutWhenShown) {
  form.AddName("first.mpg");
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Exposed(form); }));
  form.hide();
  std::vector<std::string> names;
  for (int i = 1; i <= 30; ++i)
    names.push_back("clip" + std::to_string(i) + ".mpg");
  form.Clear();
  for (const std::string &name : names)
    form.AddName(name);
  form.SelectFile("clip25.mpg");
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Exposed(form); }));

  // The selected line was scrolled into view although the list was hidden.
  QListWidget *list = form.ListBoxFileIchiran;
  EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(24))));
  const QImage image = ScreenWhen([&](const QImage &grab) {
    return Count(grab, LineTop(24), LineTop(24) + 11, highlight) > 100;
  });
  EXPECT_GT(Count(image, LineTop(24), LineTop(24) + 11, highlight), 100);
  EXPECT_EQ(Count(image, 0, image.height() - 1, black), 0);
}

// The text of a line drawn alone with the list's font, in lime on black,
// where nothing can cut it.
QImage DrawnAlone(const QFont &font, const QString &text) {
  QImage image(400, 60, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(QColor(0, 255, 0));
  painter.drawText(10, 30, text);
  return image;
}

TEST_F(FileListOnScreen, DescendersAndAccentsStayWholeInTheirLines) {
  SubstituteFormFace(); // as the program's application object does
  const char *const names[] = {"my_clip_\xc3\x89jgy.mpg", "pq\xc3\x89gjy_\xc3\x89.mpg"};
  for (const char *name : names)
    form.AddName(name);
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Exposed(form); }));
  QListWidget *list = form.ListBoxFileIchiran;
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(names[row]);
    const QImage alone = DrawnAlone(list->font(), list->item(row)->text());
    const int whole = Count(alone, 0, alone.height() - 1, lime);
    ASSERT_GT(whole, 50);
    // Every lime pixel of the name on its own is on the screen within the line.
    const QImage image = ScreenWhen([&](const QImage &grab) {
      return Count(grab, LineTop(row), LineTop(row) + 11, lime) >= whole;
    });
    EXPECT_EQ(Count(image, LineTop(row), LineTop(row) + 11, lime), whole) << "letters cut at the line's edges";
  }
}

TEST_F(FileListOnScreen, AnEmptyListShowsNothing) {
  form.show();
  ASSERT_TRUE(WaitUntil([&] { return Exposed(form); }));
  const QImage image = ScreenWhen([&](const QImage &grab) {
    return Count(grab, 0, grab.height() - 1, red) == grab.width() * grab.height();
  });
  EXPECT_EQ(Count(image, 0, image.height() - 1, red), image.width() * image.height());
}

