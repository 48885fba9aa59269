#include "platform/uXImagePut.h"

// Qt before Xlib: Xlib's macros (Status, None, Bool) break Qt's headers.
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <type_traits>

namespace {
// The image structure only borrows the pixels: they are not Xlib's to free.
struct TBorrowedImage {
  void operator()(XImage *image) const {
    image->data = nullptr;
    XDestroyImage(image);
  }
};

struct TGcFree {
  Display *Owner;
  void operator()(GC gc) const { XFreeGC(Owner, gc); }
};

bool StoresBgrx(Display *display) {
  const int screen = DefaultScreen(display);
  const Visual *visual = DefaultVisual(display, screen);
  return DefaultDepth(display, screen) == 24 && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
         visual->blue_mask == 0xff && ImageByteOrder(display) == LSBFirst;
}
} // namespace

bool PutBgrxPicture(unsigned long window, const uint8_t *pixels, int width, int height, int stride, int top) {
  const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display *display = x11 ? x11->display() : nullptr;
  if (!display || !window || width <= 0 || height <= 0 || !StoresBgrx(display))
    return false;
  const int screen = DefaultScreen(display);
  std::unique_ptr<XImage, TBorrowedImage> image(
      XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                   reinterpret_cast<char *>(const_cast<uint8_t *>(pixels)), static_cast<unsigned>(width),
                   static_cast<unsigned>(height), 32, stride));
  if (!image)
    return false;
  std::unique_ptr<std::remove_pointer_t<GC>, TGcFree> gc(XCreateGC(display, window, 0, nullptr), TGcFree{display});
  XPutImage(display, window, gc.get(), image.get(), 0, 0, 0, top, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  XFlush(display);
  return true;
}
