/*
 * Finds the windows of a process on the X display, sends key presses and reads screen pixels back,
 * all over the one connection the constructor opens. A process id leads to its top-level windows,
 * the largest of these to the largest area inside it. Geometry gives areas in root-window
 * coordinates, which is what ReadArea expects, since it reads from the root. Key events name no
 * window: they go wherever the focus is, so Focus comes before Key or Tap.
 */
#include "bench/BenchX.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

struct TXFree {
  void operator()(void *p) const {
    if (p)
      XFree(p);
  }
};

// XFree would release only the structure; XDestroyImage releases the pixel data with it.
struct TXImageFree {
  void operator()(XImage *image) const {
    if (image)
      XDestroyImage(image);
  }
};

// Xlib owns the returned list, so it is copied before the owner frees it. A failed query and a
// window without children both give an empty vector.
std::vector<Window> Children(Display *display, Window parent) {
  Window root = 0, parentOut = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &parentOut, &children, &count))
    return {};
  std::unique_ptr<Window, TXFree> owned(children);
  return std::vector<Window>(children, children + count);
}

std::optional<pid_t> WindowPid(Display *display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success || !data)
    return std::nullopt;
  std::unique_ptr<unsigned char, TXFree> owned(data);
  // A property of another type comes back with a count of 0 and is turned away here; its buffer
  // already has an owner and is still freed.
  if (format != 32 || count != 1)
    return std::nullopt;
  // Xlib hands out format 32 items as longs, 8 bytes each on 64-bit Linux, hence the unsigned
  // long.
  return static_cast<pid_t>(*reinterpret_cast<unsigned long *>(data));
}

bool Mapped(Display *display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

} // namespace

void TBenchX::TCloser::operator()(_XDisplay *display) const {
  if (display)
    XCloseDisplay(display);
}

TBenchX::TBenchX() : FDisplay(XOpenDisplay(nullptr)) {
  int event = 0, error = 0, major = 0, minor = 0;
  if (!FDisplay)
    throw std::runtime_error("no X display");
  if (!XTestQueryExtension(display(), &event, &error, &major, &minor))
    throw std::runtime_error("the X server has no XTEST extension");
}

TArea TBenchX::Geometry(TXWindow window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display(), window, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, so the window's own corner 0,0 is
  // translated to the root instead.
  XTranslateCoordinates(display(), window, DefaultRootWindow(display()), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

std::vector<TXWindow> TBenchX::WindowsOf(pid_t pid) {
  std::vector<TXWindow> windows;
  // Only direct children of the root are looked at. A window without a process id compares unequal
  // to any pid and drops out.
  for (const Window window : Children(display(), DefaultRootWindow(display())))
    if (WindowPid(display(), window) == pid && Mapped(display(), window))
      windows.push_back(window);
  return windows;
}

std::optional<TXWindow> TBenchX::MainWindowOf(pid_t pid) {
  std::optional<Window> best;
  long bestSize = 0;
  for (const Window window : WindowsOf(pid)) {
    const long size = Geometry(window).Size();
    if (size > bestSize) {
      best = window;
      bestSize = size;
    }
  }
  return best;
}

// Starts from the top window's area but with a size of 0, so any visible descendant with an area
// replaces it, even a smaller one. Parents are visited before their children and ties keep the
// first: a 640x480 child wins over its own 640x480 child.
TArea TBenchX::VideoArea(TXWindow top) {
  TArea best = Geometry(top);
  long bestSize = 0;
  std::function<void(Window)> visit = [&](Window parent) {
    for (const Window window : Children(display(), parent)) {
      if (!Mapped(display(), window))
        continue;
      const TArea area = Geometry(window);
      if (area.Size() > bestSize) {
        best = area;
        bestSize = area.Size();
      }
      visit(window);
    }
  };
  visit(top);
  return best;
}

void TBenchX::Focus(TXWindow window) {
  XRaiseWindow(display(), window);
  XSetInputFocus(display(), window, RevertToParent, CurrentTime);
  // Waits until the server has handled both requests, so that keys sent next meet the new focus.
  XSync(display(), False);
}

void TBenchX::Key(TKeySym key, bool down) {
  XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), key), down ? True : False, CurrentTime);
  XFlush(display());
}

void TBenchX::Tap(TKeySym key, std::initializer_list<TKeySym> modifiers) {
  for (const TKeySym modifier : modifiers)
    Key(modifier, true);
  Key(key, true);
  Key(key, false);
  // Released in reverse: Ctrl and Shift go down in that order, then Shift comes up before Ctrl.
  for (auto modifier = std::rbegin(modifiers); modifier != std::rend(modifiers); ++modifier)
    Key(*modifier, false);
}

bool TBenchX::ReadRow(int x, int y, int width, std::vector<unsigned> &pixels) {
  return ReadArea({x, y, width, 1}, pixels);
}

// Pixels are stored row by row, so x,y is at y * Width + x. On failure the vector is left as it
// was.
bool TBenchX::ReadArea(const TArea &area, std::vector<unsigned> &pixels) {
  std::unique_ptr<XImage, TXImageFree> image(XGetImage(display(), DefaultRootWindow(display()), area.X, area.Y,
                                                       static_cast<unsigned>(area.Width),
                                                       static_cast<unsigned>(area.Height), AllPlanes, ZPixmap));
  if (!image)
    return false;
  pixels.resize(static_cast<std::size_t>(area.Size()));
  std::size_t at = 0;
  // The screen of the bench's X server is 24-bit colour in 32-bit pixels of
  // the machine's byte order: read straight from the image, which keeps a
  // read cheap enough to repeat every quarter of a millisecond. Any other
  // layout goes through XGetPixel.
  const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                      image->blue_mask == 0xFF && image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
  for (int y = 0; y < area.Height; ++y) {
    // Rows may be padded, so each start comes from bytes_per_line, not from the width.
    const char *line = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
    for (int x = 0; x < area.Width; ++x) {
      unsigned pixel = 0;
      if (direct)
        std::memcpy(&pixel, line + 4 * x, 4);
      else
        pixel = static_cast<unsigned>(XGetPixel(image.get(), x, y));
      // Drops the unused top byte: 0xFF102030 becomes 0x102030.
      pixels[at++] = pixel & 0xFFFFFFu;
    }
  }
  return true;
}
