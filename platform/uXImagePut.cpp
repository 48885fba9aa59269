/*
 * Sends a picture to a window in bands, through one reused client buffer and a pixmap on the
 * server. PutBgrxPicture checks the arguments and the screen's pixel layout, and DrawBands then
 * has the callback fill each band and puts it into the pixmap. One copy to the window follows when
 * all bands are in. Xlib queues these requests, so a flush ends the work.
 */
#include "platform/uXImagePut.h"

// Qt before Xlib: Xlib's macros (Status, None, Bool) break Qt's headers.
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace {
// The image structure only borrows the pixels: they are not Xlib's to free.
struct TBorrowedImage {
  void operator()(XImage *image) const {
    // XDestroyImage would free the pixels along with the structure; without the pointer they stay
    // with the band buffer's owner.
    image->data = nullptr;
    XDestroyImage(image);
  }
};

struct TGcFree {
  Display *Owner;
  void operator()(GC gc) const { XFreeGC(Owner, gc); }
};
using TGc = std::unique_ptr<std::remove_pointer_t<GC>, TGcFree>;

// A picture on the server, off the screen.
class TPixmap {
public:
  TPixmap(Display *display, unsigned long window, int width, int height, int depth)
      : FDisplay(display), FPixmap(XCreatePixmap(display, window, static_cast<unsigned>(width),
                                                 static_cast<unsigned>(height), static_cast<unsigned>(depth))) {}
  // May run while the copy to the window is still queued: the server handles requests in order, so
  // the copy comes first.
  ~TPixmap() { XFreePixmap(FDisplay, FPixmap); }
  TPixmap(const TPixmap &) = delete;
  TPixmap &operator=(const TPixmap &) = delete;
  Pixmap Id() const { return FPixmap; }

private:
  Display *FDisplay;
  Pixmap FPixmap;
};

bool StoresBgrx(Display *display) {
  const int screen = DefaultScreen(display);
  const Visual *visual = DefaultVisual(display, screen);
  // The bands go out unconverted, so the layout must match: with the low byte first, the masks put
  // blue at byte 0, green at 1 and red at 2.
  return DefaultDepth(display, screen) == 24 && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
         visual->blue_mask == 0xff && ImageByteOrder(display) == LSBFirst;
}

// A GC for `drawable` that asks for no exposure events (a copy from a whole
// pixmap has nothing to expose).
TGc MakeGc(Display *display, Drawable drawable) {
  XGCValues values{};
  values.graphics_exposures = False;
  return TGc(XCreateGC(display, drawable, GCGraphicsExposures, &values), TGcFree{display});
}
} // namespace

namespace {
bool DrawBands(Display *display, unsigned long window, int width, int height, int bandRows,
               const TBgrxBandFill &fill) {
  const int stride = 4 * width;
  const auto band = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(stride) * bandRows);
  std::unique_ptr<XImage, TBorrowedImage> image(
      XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
                   reinterpret_cast<char *>(band.get()), static_cast<unsigned>(width),
                   static_cast<unsigned>(bandRows), 32, stride));
  if (!image)
    return false;
  const TPixmap whole(display, window, width, height, 24);
  const TGc toPixmap = MakeGc(display, whole.Id());
  for (int top = 0; top < height; top += bandRows) {
    // The last band may be shorter: a height of 100 with 32 rows a band gives 32, 32, 32 and 4.
    const int rows = std::min(bandRows, height - top);
    if (!fill(top, rows, band.get(), stride))
      return false;
    XPutImage(display, whole.Id(), toPixmap.get(), image.get(), 0, 0, 0, top, static_cast<unsigned>(width),
              static_cast<unsigned>(rows));
  }
  const TGc toWindow = MakeGc(display, window);
  XCopyArea(display, whole.Id(), window, toWindow.get(), 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height), 0, 0);
  return true;
}
} // namespace

bool PutBgrxPicture(unsigned long window, int width, int height, int bandRows, const TBgrxBandFill &fill) {
  const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display *display = x11 ? x11->display() : nullptr;
  if (!display || !window || width <= 0 || height <= 0 || bandRows <= 0 || !StoresBgrx(display))
    return false;
  // DrawBands is left before the flush, so its destructors have queued the freeing of the pixmap,
  // also when the fill failed.
  const bool drawn = DrawBands(display, window, width, height, bandRows, fill);
  XFlush(display); // the copy, and the pixmap's end
  return drawn;
}
