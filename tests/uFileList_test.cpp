// The file list overlay: selection rules, placement, the form's look, and the
// SHAPE check. What the screen shows of it is in uFileList_serial_test.cpp.

#include "overlay/uFileList.h"
#include "platform/uXShape.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
void Fill(TfmFileList &form, const std::vector<std::string> &names) {
  form.Clear();
  for (const std::string &name : names)
    form.AddName(name);
}
} // namespace

// ---- helpers for the main window ----

TEST(FileNamePart, CutsAfterTheLastSlashOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"/media/films/a.mpg", "a.mpg"}, {"a.mpg", "a.mpg"},      {"rel/dir/b.avi", "b.avi"},
      {"/media/films/", ""},           {"/", ""},               {"", ""},
      {"C:clip.mpg", "C:clip.mpg"},    {"a\\b.mpg", "a\\b.mpg"}, {"//x.mpg", "x.mpg"},
  };
  for (const auto &[path, name] : cases)
    EXPECT_EQ(FileNamePart(path), name) << path;
}

TEST(FileListPlacement, LowerPartOfTheOwnerAndOnlyWhenTallEnough) {
  EXPECT_EQ(FileListBounds(QRect(100, 50, 800, 600)), QRect(105, 450, 790, 170));
  EXPECT_EQ(FileListBounds(QRect(-20, -10, 300, 339)), QRect(-15, 129, 290, 170));
  EXPECT_FALSE(FileListTallEnough(339));
  EXPECT_TRUE(FileListTallEnough(340));
  EXPECT_FALSE(FileListTallEnough(0));
}

TEST(FileListPlacement, FramesCountWithEdgesOfAtMostFourPixels) {
  struct TFrameCase {
    const char *What;
    QRect Frame, Client, Visible;
  };
  const TFrameCase cases[] = {
      {"no frame", QRect(100, 50, 800, 600), QRect(100, 50, 800, 600), QRect(100, 50, 800, 600)},
      {"a one-pixel border and a title bar", QRect(99, 30, 802, 621), QRect(100, 50, 800, 600),
       QRect(99, 30, 802, 621)},
      {"a four-pixel border", QRect(96, 30, 808, 624), QRect(100, 50, 800, 600), QRect(96, 30, 808, 624)},
      // weston's X window manager: 32 pixels of shadow, 6 of border, a title bar
      {"a frame with a shadow margin", QRect(62, -9, 876, 697), QRect(100, 50, 800, 600),
       QRect(96, -9, 808, 663)},
  };
  for (const TFrameCase &c : cases) {
    EXPECT_EQ(VisibleFrame(c.Frame, c.Client), c.Visible) << c.What;
    EXPECT_TRUE(c.Client.contains(FileListBounds(VisibleFrame(c.Frame, c.Client)))) << c.What;
  }
}

// ---- selection ----

struct SelectCase {
  const char *what;
  std::vector<std::string> lines;
  int selectedBefore;
  std::string name;
  std::vector<std::string> linesAfter;
  int selectedAfter;
};

TEST(FileListSelect, FollowsTheSelectionRules) {
  const SelectCase cases[] = {
      {"empty name does nothing", {"a.mpg", "b.mpg"}, 1, "", {"a.mpg", "b.mpg"}, 1},
      {"equal line selected", {"a.mpg", "b.mpg"}, -1, "b.mpg", {"a.mpg", "b.mpg"}, 1},
      {"letter case counts", {"a.mpg", "B.mpg"}, 0, "b.mpg", {"a.mpg", "B.mpg"}, 0},
      {"no equal line keeps no selection", {"a.mpg"}, -1, "z.mpg", {"a.mpg"}, -1},
      {"last of equal lines wins", {"x.avi", "a.mpg", "x.avi", "b.mpg"}, 0, "x.avi",
       {"x.avi", "a.mpg", "x.avi", "b.mpg"}, 2},
      {"CR LF in the name ignored", {"a.mpg", "b.mpg"}, 0, "b.mpg\r\n", {"a.mpg", "b.mpg"}, 1},
      {"CR LF in a line ignored", {"a.mpg", "b\r\n.mpg"}, 0, "b.mpg", {"a.mpg", "b\r\n.mpg"}, 1},
      {"a lone CR is not ignored", {"b.mpg"}, -1, "b.mpg\r", {"b.mpg"}, -1},
      {"empty list gets the name, unselected", {}, -1, "c.mpg\r\n", {"c.mpg"}, -1},
      {"bytes compared, not their display", {"\x83\x41.mpg", "\xe3\x81\x82.mpg"}, -1,
       "\x83\x41.mpg", {"\x83\x41.mpg", "\xe3\x81\x82.mpg"}, 0},
  };
  TfmFileList form(nullptr);
  for (const SelectCase &c : cases) {
    Fill(form, c.lines);
    form.ListBoxFileIchiran->setCurrentRow(c.selectedBefore, QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(form.SelectedIndex(), c.selectedBefore) << c.what;
    form.SelectFile(c.name);
    EXPECT_EQ(form.Names(), c.linesAfter) << c.what;
    EXPECT_EQ(form.SelectedIndex(), c.selectedAfter) << c.what;
  }
}

TEST(FileListSelect, LinesShowTheDecodedNames) {
  TfmFileList form(nullptr);
  form.AddName("\xe5\x8b\x95\xe7\x94\xbb.mpg");
  EXPECT_EQ(form.ListBoxFileIchiran->item(0)->text(), QStringLiteral("動画.mpg"));
  // A line added as text by someone else still matches by its bytes.
  form.ListBoxFileIchiran->addItem(QStringLiteral("音.avi"));
  form.SelectFile("\xe9\x9f\xb3.avi");
  EXPECT_EQ(form.SelectedIndex(), 1);
}

// ---- the form ----

TEST(FileListForm, IsABorderlessTopmostFocuslessBlackWindowWithLimeLines) {
  auto owner = std::make_unique<QWidget>();
  auto *form = new TfmFileList(owner.get());
  QPointer<TfmFileList> watch(form);

  EXPECT_TRUE(form->isWindow());
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->size(), QSize(206, 140));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("fmFileList"));
  const Qt::WindowFlags flags = form->windowFlags();
  // No window manager places it (the program does) or gives it the focus.
  for (const Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                    Qt::WindowDoesNotAcceptFocus, Qt::BypassWindowManagerHint})
    EXPECT_TRUE(flags.testFlag(flag)) << flag;
  EXPECT_TRUE(form->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::black));

  QListWidget *list = form->findChild<QListWidget *>(QStringLiteral("ListBoxFileIchiran"));
  ASSERT_EQ(list, form->ListBoxFileIchiran);
  EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_EQ(list->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
  EXPECT_TRUE(list->font().bold());
  // 12 pixels high as a cell: whatever face stands in, its ascent and descent
  // fit the 12-pixel line, at the largest size where they do.
  for (const QFont &font : {list->font(), form->font()}) {
    EXPECT_LE(QFontMetrics(font).height(), 12);
    QFont larger = font;
    larger.setPixelSize(font.pixelSize() + 1);
    EXPECT_TRUE(font.pixelSize() == 12 || QFontMetrics(larger).height() > 12) << font.pixelSize();
  }
  EXPECT_TRUE(list->font().styleStrategy() & QFont::NoAntialias) << "smoothed letters leave a dark fringe";

  const QPalette palette = list->palette();
  const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    EXPECT_EQ(palette.color(group, QPalette::Base), QColor(Qt::black)) << group;
    EXPECT_EQ(palette.color(group, QPalette::Text), QColor(0, 255, 0)) << group;
    EXPECT_EQ(palette.color(group, QPalette::Highlight), highlight) << group;
  }

  form->AddName("a.mpg");
  EXPECT_EQ(list->sizeHintForRow(0), 12);

  owner.reset();
  EXPECT_TRUE(watch.isNull()) << "the owner frees the overlay";
}

// ---- the SHAPE check ----

TEST(OSCheck, TheTestDisplayOffersShape) {
  TOSCheck check;
  EXPECT_TRUE(check.CanUseLayeredWindows());
}

TEST(OSCheck, MissingLibraryMeansNo) {
  TShapeLibrary library("libpravon-no-such-library.so.0");
  EXPECT_FALSE(library.Loaded());
  EXPECT_FALSE(library.DisplayHasShape());
}

// An X server without the SHAPE extension. Xvfb cannot leave SHAPE out
// ("-extension SHAPE" is refused), so this is a minimal server of our own on
// TCP: it accepts one client, answers the connection setup with one 24-bit
// screen, says "not present" to every QueryExtension, "no such property" to
// GetProperty, and answers GetInputFocus (XSync). It records the extension
// names it was asked for.
class FakeXServerWithoutShape {
public:
  FakeXServerWithoutShape() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    for (int number = 50; number < 100 && display.empty(); ++number) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<uint16_t>(6000 + number));
      if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
          listen(listener, 1) == 0)
        display = "127.0.0.1:" + std::to_string(number);
    }
    if (!display.empty())
      serving = std::thread([this, fd = listener] { Serve(fd); });
  }
  ~FakeXServerWithoutShape() { Stop(); }

  // The extension names asked for, once the client has gone.
  std::vector<std::string> AskedFor() {
    Stop();
    return askedFor;
  }

  std::string display; // empty when no port was free

private:
  void Stop() {
    if (listener < 0)
      return;
    shutdown(listener, SHUT_RDWR); // wakes a pending accept
    if (serving.joinable())
      serving.join();
    close(listener);
    listener = -1;
  }

  static bool ReadAll(int fd, void *data, std::size_t size) {
    auto *bytes = static_cast<char *>(data);
    while (size > 0) {
      const ssize_t got = read(fd, bytes, size);
      if (got <= 0)
        return false;
      bytes += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }
  static void Put16(std::string &out, uint16_t v) { out.append(reinterpret_cast<char *>(&v), 2); }
  static void Put32(std::string &out, uint32_t v) { out.append(reinterpret_cast<char *>(&v), 4); }
  static void Put8(std::string &out, uint8_t v) { out += static_cast<char>(v); }

  static std::string SetupReply() {
    std::string data;
    Put32(data, 1);           // release
    Put32(data, 0x00200000);  // resource id base
    Put32(data, 0x001fffff);  // resource id mask
    Put32(data, 0);           // motion buffer
    Put16(data, 4);           // vendor length
    Put16(data, 0xffff);      // maximum request length
    Put8(data, 1);            // screens
    Put8(data, 1);            // pixmap formats
    for (uint8_t v : {0, 0, 32, 32, 8, 255})
      Put8(data, v); // byte orders, scanline unit and pad, keycodes
    Put32(data, 0);
    data += "fake";
    for (uint8_t v : {24, 32, 32, 0, 0, 0, 0, 0}) // depth 24, 32 bits per pixel
      Put8(data, v);
    for (uint32_t v : {0x100u /*root*/, 0x20u /*colormap*/, 0xffffffu, 0u, 0u})
      Put32(data, v);
    for (uint16_t v : {320, 240, 80, 60, 1, 1})
      Put16(data, v);
    Put32(data, 0x21); // root visual
    for (uint8_t v : {0, 0, 24, 1}) // backing stores, save unders, depth, one depth entry
      Put8(data, v);
    for (uint8_t v : {24, 0})
      Put8(data, v);
    Put16(data, 1); // one visual
    Put32(data, 0);
    Put32(data, 0x21);
    for (uint8_t v : {4 /*TrueColor*/, 8})
      Put8(data, v);
    Put16(data, 256);
    for (uint32_t v : {0xff0000u, 0x00ff00u, 0x0000ffu, 0u})
      Put32(data, v);
    std::string reply;
    for (uint8_t v : {1, 0})
      Put8(reply, v);
    Put16(reply, 11);
    Put16(reply, 0);
    Put16(reply, static_cast<uint16_t>(data.size() / 4));
    return reply + data;
  }

  void Serve(int fd) {
    const int client = accept(fd, nullptr, nullptr);
    if (client < 0)
      return;
    unsigned char setup[12];
    if (ReadAll(client, setup, sizeof setup) && setup[0] == 'l') {
      const std::size_t authName = setup[6] | setup[7] << 8, authData = setup[8] | setup[9] << 8;
      std::string skip((authName + 3) / 4 * 4 + (authData + 3) / 4 * 4, '\0');
      const std::string reply = SetupReply();
      if (ReadAll(client, skip.data(), skip.size()) &&
          write(client, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size()))
        AnswerRequests(client);
    }
    close(client);
  }

  void AnswerRequests(int client) {
    uint16_t sequence = 0;
    unsigned char header[4];
    while (ReadAll(client, header, sizeof header)) {
      ++sequence;
      std::string body((header[2] | header[3] << 8) * 4 - 4, '\0');
      if (!ReadAll(client, body.data(), body.size()))
        return;
      const int opcode = header[0];
      if (opcode == 98) // QueryExtension: name length at 0, name at 4
        askedFor.push_back(body.substr(4, static_cast<unsigned char>(body[0]) |
                                              static_cast<unsigned char>(body[1]) << 8));
      if (opcode != 98 && opcode != 20 && opcode != 43)
        continue; // requests without a reply
      std::string reply(32, '\0');
      reply[0] = 1;
      reply[2] = static_cast<char>(sequence & 0xff);
      reply[3] = static_cast<char>(sequence >> 8);
      if (write(client, reply.data(), reply.size()) != 32)
        return;
    }
  }

  int listener = -1;
  std::thread serving;
  std::vector<std::string> askedFor;
};

TEST(OSCheck, ServerWithoutShapeMeansNo) {
  FakeXServerWithoutShape server;
  if (server.display.empty())
    GTEST_SKIP() << "no free TCP port for a display between :50 and :99";
  {
    TOSCheck check;
    EXPECT_FALSE(check.CanUseLayeredWindows(server.display.c_str()));
  }
  const std::vector<std::string> asked = server.AskedFor();
  EXPECT_NE(std::find(asked.begin(), asked.end(), "SHAPE"), asked.end())
      << "the server was never asked for SHAPE";
}
