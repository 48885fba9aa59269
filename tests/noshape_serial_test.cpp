// The program on an X server without the SHAPE extension, through a relay
// that hides SHAPE from its clients: it must report the missing transparency
// once, end through its normal teardown and open none of its files.
// Runs alone because it watches every top-level window of the server.

#include "platform/uXShape.h"
#include "support/NoShapeXProxy.h"
#include "support/ProgramRun.h"

#include <QColor>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "support/XWindowProbe.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

const std::string MainCaption = "Pravon2";
const std::string ErrorCaption = "OS(WindowAttributes)チェックエラー";

struct TExtension {
  bool Present = false;
  int Opcode = 0, FirstEvent = 0, FirstError = 0;
  bool operator==(const TExtension &) const = default;
};

TExtension Ask(Display *display, const char *name) {
  TExtension answer;
  answer.Present = XQueryExtension(display, name, &answer.Opcode, &answer.FirstEvent, &answer.FirstError) != False;
  return answer;
}

struct TImageDestroyer {
  void operator()(XImage *image) const {
    if (image)
      XDestroyImage(image);
  }
};
using TImage = std::unique_ptr<XImage, TImageDestroyer>;

// A pattern in which every pixel differs from its neighbours, so a byte lost,
// doubled or moved anywhere in the stream shows.
unsigned long PatternPixel(int x, int y) { return static_cast<unsigned long>((x * 7919 + y * 104729) & 0xFFFFFF); }

TImage PatternImage(Display *display, int width, int height) {
  const int screen = DefaultScreen(display);
  auto *data = static_cast<char *>(std::calloc(static_cast<std::size_t>(width * height), 4));
  TImage image(XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0, data,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0));
  if (!image) {
    std::free(data);
    return image;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      XPutPixel(image.get(), x, y, PatternPixel(x, y));
  return image;
}

// How many pixels of the image differ from the pattern.
int PatternMismatches(XImage *image) {
  int wrong = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      wrong += (XGetPixel(image, x, y) & 0xFFFFFF) != PatternPixel(x, y);
  return wrong;
}

TImage ReadPixmap(Display *display, Pixmap pixmap, int width, int height) {
  return TImage(XGetImage(display, pixmap, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          AllPlanes, ZPixmap));
}

// Windows may vanish between being listed and being asked about; the probe
// must not end the test process over that (Xlib's default handler exits).
int IgnoreXError(Display *, XErrorEvent *) { return 0; }

class NoShapeServerTest : public ::testing::Test {
protected:
  NoShapeServerTest() : FPreviousHandler(XSetErrorHandler(IgnoreXError)) {}
  ~NoShapeServerTest() override { XSetErrorHandler(FPreviousHandler); }

  static std::string RealDisplay() {
    const char *name = std::getenv("DISPLAY");
    return name ? name : "";
  }

  XErrorHandler FPreviousHandler;
  TNoShapeXProxy Proxy{RealDisplay()};
};

TEST_F(NoShapeServerTest, RelayHidesShapeAndPassesEverythingElse) {
  const TX11Display real = OpenX11Display();
  const TX11Display relayed = OpenX11Display(Proxy.DisplayName().c_str());
  ASSERT_TRUE(real);
  ASSERT_TRUE(relayed) << "no connection through " << Proxy.DisplayName();

  ASSERT_TRUE(Ask(real.get(), "SHAPE").Present) << "the real server must have SHAPE for this to mean anything";
  EXPECT_EQ(Ask(relayed.get(), "SHAPE"), TExtension{}) << "first query";
  EXPECT_EQ(Ask(relayed.get(), "SHAPE"), TExtension{}) << "every query, not only the first";
  EXPECT_FALSE(TShapeLibrary().DisplayHasShape(Proxy.DisplayName().c_str())) << "the program's own check";
  EXPECT_TRUE(TShapeLibrary().DisplayHasShape(RealDisplay().c_str()));
  for (const char *name : {"XTEST", "RANDR", "BIG-REQUESTS", "MIT-SHM", "XInputExtension"}) {
    EXPECT_TRUE(Ask(real.get(), name).Present) << name;
    EXPECT_EQ(Ask(relayed.get(), name), Ask(real.get(), name)) << name;
  }

  // A window made through the relay is a window of the real server.
  Display *d = relayed.get();
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 64, 48, 0, 0, 0);
  XMapWindow(d, window);
  XSync(d, False);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(real.get(), window, &attributes));
  EXPECT_EQ(attributes.map_state, IsViewable);
  EXPECT_EQ(attributes.width, 64);

  // An image of about 1.2 MB goes as one BIG-REQUESTS request and comes back
  // as one long reply; both must arrive byte for byte.
  const int width = 640, height = 480;
  const Pixmap pixmap = XCreatePixmap(d, window, width, height, 24);
  const TImage image = PatternImage(d, width, height);
  ASSERT_TRUE(image);
  ASSERT_GT(XExtendedMaxRequestSize(d), 0) << "the client did not enable BIG-REQUESTS";
  const GC gc = XCreateGC(d, pixmap, 0, nullptr);
  XPutImage(d, pixmap, gc, image.get(), 0, 0, 0, 0, width, height);
  XSync(d, False);
  const TImage direct = ReadPixmap(real.get(), pixmap, width, height);
  const TImage throughRelay = ReadPixmap(d, pixmap, width, height);
  ASSERT_TRUE(direct);
  ASSERT_TRUE(throughRelay);
  EXPECT_EQ(PatternMismatches(direct.get()), 0) << "as the server holds it";
  EXPECT_EQ(PatternMismatches(throughRelay.get()), 0) << "as the relay hands it back";
  XFreeGC(d, gc);
  XFreePixmap(d, pixmap);
  XDestroyWindow(d, window);
  XSync(d, False);
}

// Every caption shown on the server while the program runs, looked at often.
class TCaptionWatch {
public:
  explicit TCaptionWatch(TXWindowProbe &probe) : FProbe(probe) {}

  void Look() {
    const auto titled = FProbe.Find([](const std::string &title) { return !title.empty(); }, false);
    for (const Window window : titled) {
      const std::string title = FProbe.Title(window);
      if (title == MainCaption)
        FMainWindows.insert(window);
      if (title == ErrorCaption && FProbe.IsMapped(window))
        FErrorBoxes.insert(window);
      // A file opened shows as "(position/count)path"; the main window
      // keeps its first caption otherwise.
      if (title.rfind('(', 0) == 0 || (FMainWindows.count(window) && title != MainCaption))
        FWrongCaptions.insert(title);
    }
  }

  const std::set<Window> &ErrorBoxes() const { return FErrorBoxes; }
  const std::set<std::string> &WrongCaptions() const { return FWrongCaptions; }

private:
  TXWindowProbe &FProbe;
  std::set<Window> FMainWindows, FErrorBoxes;
  std::set<std::string> FWrongCaptions;
};

// The bands of rows holding dark pixels (lines of text, the button's
// label), each at least a few pixels high so that a frame line does not count.
int DarkBands(const QImage &image) {
  int bands = 0, run = 0;
  for (int y = 0; y <= image.height(); ++y) {
    bool dark = false;
    for (int x = 0; y < image.height() && x < image.width() && !dark; ++x)
      dark = QColor(image.pixel(x, y)).value() < 110; // dark in every channel: not the red icon
    run = dark ? run + 1 : 0;
    bands += run == 4;
  }
  return bands;
}

// Pixels of a strong red, as the error icon has them.
int RedPixels(const QImage &image) {
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      red += qRed(pixel) > 160 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
    }
  return red;
}

// The Return key to the box, as a user would press it.
void PressReturn(Display *display, Window box) {
  XSetInputFocus(display, box, RevertToParent, CurrentTime);
  const KeyCode key = XKeysymToKeycode(display, XK_Return);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XFlush(display);
}

TEST_F(NoShapeServerTest, ProgramReportsOnceAndEndsWithoutOpeningItsFile) {
  TProgramRun Run;
  Run.Environment().insert("DISPLAY", QString::fromStdString(Proxy.DisplayName()));
  TXWindowProbe probe; // on the real server: the relay is the program's alone
  TCaptionWatch watch(probe);
  QProcess &program = Run.Start({PRAVON_TEST_MEDIA_DIR "/clip.mpg"});
  // The process's end is noticed only when asked for: no event loop runs here.
  const auto ended = [&] { return program.state() == QProcess::NotRunning || program.waitForFinished(0); };

  ASSERT_TRUE(WaitUntil(
      [&] {
        watch.Look();
        return !watch.ErrorBoxes().empty() || ended();
      },
      30s))
      << "neither an error box nor the program's end";
  ASSERT_EQ(watch.ErrorBoxes().size(), 1u) << "no error box came up";
  const Window box = *watch.ErrorBoxes().begin();

  QImage grab;
  EXPECT_TRUE(WaitUntil(
      [&] {
        watch.Look();
        grab = probe.Grab(box);
        return DarkBands(grab) >= 3;
      },
      10s))
      << "the box does not show its two lines of text and its button";
  EXPECT_GT(grab.width(), 300) << "too narrow for its long first line";
  EXPECT_GT(RedPixels(grab), 50) << "no error icon";

  // Keep the box open well past the start-up timer's first tick (about a
  // second): the command-line files must stay unopened behind it too.
  WaitUntil(
      [&] {
        watch.Look();
        return ended();
      },
      3s);
  ASSERT_FALSE(ended()) << "the program ended while its box was open";

  probe.RequestClose(box);
  const auto boxGone = [&] { return probe.FindTitled(ErrorCaption).empty(); };
  if (!WaitUntil(boxGone, 5s))
    PressReturn(probe.display(), box);
  EXPECT_TRUE(WaitUntil(boxGone, 5s)) << "the box does not close";

  EXPECT_TRUE(WaitUntil(
      [&] {
        watch.Look();
        return ended();
      },
      30s))
      << "the program did not end after its box";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(watch.ErrorBoxes().size(), 1u) << "the box must come up once";
  EXPECT_TRUE(watch.WrongCaptions().empty()) << "a file was opened: " << *watch.WrongCaptions().begin();
  ASSERT_TRUE(QFile::exists(Run.SettingsPath())) << "the normal teardown writes the settings";
  EXPECT_NE(ReadFileBytes(Run.SettingsPath()).find("<Pravon2"), std::string::npos);
}

} // namespace
