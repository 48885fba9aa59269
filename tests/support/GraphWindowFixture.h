#pragma once
// The video area as a window of its own on the tests' X server, the real
// graph bound to it and the playback controller bound to the graph; what the
// window shows is read back from the screen. Test programs running at the
// same time share the screen: each case puts the window where no other
// program's windows stand (Place).

#include "media/gst/uGstFilterGraph.h"
#include "media/uVideoWindow.h"
#include "playback/uMpegControl.h"

#include <QImage>
#include <QPoint>
#include <functional>
#include <gtest/gtest.h>
#include <string>

// A generated test medium (tests/make_media.sh).
std::string GeneratedMedia(const std::string &name);

class GraphWindowFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Moves the window (320 x 240) to `topLeft` on the screen.
  void Place(QPoint topLeft);
  // Starts the file as the program does and waits for the first tick that
  // came after its length was settled.
  bool PlayUntilLengthSettled(const std::string &name);
  // The window's pixels as the screen shows them.
  QImage Screen() const;
  // Waits, running events, until `done` holds; false after `ms` without it.
  static bool WaitFor(const std::function<bool()> &done, int ms = 10000);

  TGstFilterGraph graph; // first made, last gone: the others unbind from it
  TVideoWindow video;
  TMpCon controller;
  int ticks = 0;
};
