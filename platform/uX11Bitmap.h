#pragma once
// A one-bit pixmap on the X server (a bitmap), freed with its owner.

#include <X11/Xlib.h>
#include <memory>

struct TX11Bitmap {
  Display *display = nullptr;
  Pixmap pixmap = 0;

  TX11Bitmap() = default;
  TX11Bitmap(Display *owner, Pixmap bitmap) : display(owner), pixmap(bitmap) {}
  ~TX11Bitmap() {
    if (display && pixmap)
      XFreePixmap(display, pixmap);
  }
  TX11Bitmap(const TX11Bitmap &) = delete;
  TX11Bitmap &operator=(const TX11Bitmap &) = delete;
  explicit operator bool() const { return pixmap != 0; }
};

// A bitmap of `width` by `height` pixels on the drawable's screen from rows
// of (width + 7) / 8 bytes, each byte's lowest bit leftmost (the X bitmap
// format); empty when the server refuses it.
inline TX11Bitmap MakeX11Bitmap(Display *display, Drawable drawable, const char *rows, unsigned width,
                                unsigned height) {
  return TX11Bitmap(display, XCreateBitmapFromData(display, drawable, rows, width, height));
}
