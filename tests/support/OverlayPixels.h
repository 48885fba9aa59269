#pragma once
// What the screen shows where the file list overlay is, over a bright
// picture: lime letter pixels, and pixels that must never be there, black or
// a mix of lime and black (a smoothed letter edge).

#include <QImage>

struct TOverlayPixels {
  int lime = 0;
  int dark = 0;
  // Of the dark ones, those the cut should have taken: black, or lime
  // mixed with black. (A scroll bar's own dark greys are drawn pixels.)
  int black = 0;
};

TOverlayPixels ClassifyOverlayPixels(const QImage &image);
