#pragma once
// What the screen shows where the file list overlay is, over a bright
// picture: lime letter pixels, and pixels that must never be there, black or
// a mix of lime and black (a smoothed letter edge).

// Include it after every Qt header: it brings Xlib, whose macros clash with
// Qt's names.

#include <QImage>

#include <chrono>
#include <functional>

#include "support/XWindowProbe.h"

struct TOverlayPixels {
  int lime = 0;
  int dark = 0;
  // Of the dark ones, those the cut should have taken: black, or lime
  // mixed with black. (A scroll bar's own dark greys are drawn pixels.)
  int black = 0;
};

TOverlayPixels ClassifyOverlayPixels(const QImage &image);

// Reads the program's overlay from the screen until `accept` takes what it
// shows, or `timeout` passes; the last reading (all 0: it never showed). The
// overlay hides five seconds after it shows, and a resize of the main window
// shows it again: while it is hidden, the window is made a little lower, or
// back, and the next resize waits until the window has taken this one.
TOverlayPixels WaitForOverlayPixels(TXWindowProbe &probe, Window main, Window overlay,
                                    const std::function<bool(const TOverlayPixels &)> &accept,
                                    std::chrono::milliseconds timeout);
