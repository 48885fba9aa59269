#pragma once
// Puts a picture held in memory into a window of the application's own X
// connection at once, without a paint event: for showing a picture that is
// ready while the UI thread goes on with slower work.

#include <cstdint>

// `pixels`: width x height pixels of 32 bits, blue, green, red, unused in
// memory order (GStreamer's BGRx), `stride` bytes a row. Drawn at the
// window's left edge, `top` rows down, and sent to the server before it
// returns. False (nothing drawn) when the application has no X connection or
// its screen does not store pixels that way.
bool PutBgrxPicture(unsigned long window, const uint8_t *pixels, int width, int height, int stride, int top = 0);
