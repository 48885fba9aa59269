#pragma once
// Puts a picture held in memory into a window of the application's own X
// connection at once, without a paint event: for showing a picture that is
// ready while the UI thread goes on with slower work.

#include <cstdint>
#include <functional>

// Fills `rows` rows of the picture from row `top` on into `pixels`, `stride`
// bytes a row: 32 bits a pixel, blue, green, red, unused in memory order
// (GStreamer's BGRx). False: the picture cannot be made.
using TBgrxBandFill = std::function<bool(int top, int rows, uint8_t *pixels, int stride)>;

// Draws a width x height picture made `bandRows` rows at a time by `fill`
// at the window's top left corner, and sends it to the server before it
// returns. The bands are put into a picture kept on the server, off the
// screen, and reach the window in one copy: nobody sees it half drawn,
// while the bands stay a small buffer that stays in the cache (a whole
// picture's would be fresh pages, faulted in on every show). False (nothing
// drawn) when the application has no X connection, its screen does not
// store pixels that way, or `fill` fails.
bool PutBgrxPicture(unsigned long window, int width, int height, int bandRows, const TBgrxBandFill &fill);
