/*
 * Binds a video window and a playback controller to one real filter graph and plays generated
 * media through them. SetUp makes the bindings and counts the controller's timer calls in ticks;
 * tests then wait on conditions while Qt's events run, and TearDown closes the movie while all
 * members still exist.
 */
#include "support/GraphWindowFixture.h"
#include "support/Wait.h"

#include <QGuiApplication>
#include <QScreen>

void GraphWindowFixture::SetUp() {
  video.SetFilterGraph(&graph);
  video.setGeometry(1400, 640, 320, 240);
  video.show();
  ASSERT_TRUE(WaitFor([&] { return video.isVisible(); }));
  controller.SetFilterGraph(&graph);
  controller.SetStartVolume(10000);
  controller.OnTimer = [this](uint32_t, uint32_t) { ++ticks; };
}

void GraphWindowFixture::TearDown() {
  controller.CloseMovie(graph);
  RunEventsFor(std::chrono::milliseconds(20)); // wake-ups still queued for the released pipeline
}

void GraphWindowFixture::Place(QPoint topLeft) { video.move(topLeft); }

std::string GeneratedMedia(const std::string &name) { return std::string(PRAVON_TEST_MEDIA_DIR) + "/" + name; }

bool GraphWindowFixture::PlayUntilLengthSettled(const std::string &name) {
  controller.SetFileName(GeneratedMedia(name));
  controller.PlayMovie(graph);
  if (!WaitFor([&] { return !graph.LengthPending(); }))
    return false;
  // If 5 ticks were counted when the length settled, this waits for the sixth.
  const int settled = ticks;
  return WaitFor([&] { return ticks > settled; });
}

QImage GraphWindowFixture::Screen() const {
  // Grabbed from the screen, so a window lying over this one would show up in the image.
  return QGuiApplication::primaryScreen()->grabWindow(video.winId()).toImage();
}

bool GraphWindowFixture::WaitFor(const std::function<bool()> &done, int ms) {
  return WaitUntil(done, std::chrono::milliseconds(ms), true);
}
