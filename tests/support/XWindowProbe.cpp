/*
 * Inspects and steers other programs' windows over an X connection of its own. Find walks the
 * window tree and matches titles; WaitFor and WaitForTitled poll it, and the window they return
 * can be passed to the other methods. Geometry gives root coordinates, which Grab hands to
 * GrabRoot, so a capture shows what the screen has there, overlapping windows included. The two
 * requests only send a message and do not wait for its effect.
 */
#include "support/XWindowProbe.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <stdexcept>

namespace {

struct TXFree {
  void operator()(void *p) const {
    if (p)
      XFree(p);
  }
};

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME; a window with neither gives
// an empty string. The length 4096 counts 32-bit units, so up to 16384 bytes are read.
std::string ReadUtf8Name(Display *display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  if (XGetWindowProperty(display, window, netWmName, 0, 4096, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    std::unique_ptr<unsigned char, TXFree> owned(data);
    if (format == 8)
      return std::string(reinterpret_cast<char *>(data), count);
  }
  char *name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    std::unique_ptr<char, TXFree> owned(name);
    return name;
  }
  return {};
}

} // namespace

TXWindowProbe::TXWindowProbe(const char *displayName) : FDisplay(OpenX11Display(displayName)) {
  if (!FDisplay)
    throw std::runtime_error("no X display");
}

std::vector<Window> TXWindowProbe::Find(const std::function<bool(const std::string &)> &match, bool mappedOnly) {
  Display *d = display();
  std::vector<Window> found;
  // Depths 0 to 2 reach three levels below the root, so windows inside a window manager's frame
  // are found too. A window that is taken is not searched further; one that matches but is skipped
  // as unmapped still is.
  std::function<void(Window, int)> visit = [&](Window parent, int depth) {
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root, &parentOut, &children, &count))
      return;
    std::unique_ptr<Window, TXFree> owned(children);
    for (unsigned i = 0; i < count; ++i) {
      const Window w = children[i];
      if (match(ReadUtf8Name(d, w)) && (!mappedOnly || IsMapped(w)))
        found.push_back(w);
      else if (depth < 2)
        visit(w, depth + 1);
    }
  };
  visit(DefaultRootWindow(d), 0);
  return found;
}

std::string TXWindowProbe::Title(Window window) { return ReadUtf8Name(display(), window); }

// The x and y of the attributes are relative to the parent, which may be a window manager's frame,
// so the window's origin is translated to root coordinates instead.
QRect TXWindowProbe::Geometry(Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display(), window, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display(), window, DefaultRootWindow(display()), 0, 0, &x, &y, &child);
  return QRect(x, y, attributes.width, attributes.height);
}

// Climbs to the ancestor directly below the root: the window manager's frame, or the window itself
// without one. Its x and y are then already root coordinates. The attributes leave the border out
// of the size, so a width of 100 with a border of 2 gives 104.
QRect TXWindowProbe::FrameGeometry(Window window) {
  const Window rootWindow = DefaultRootWindow(display());
  Window current = window;
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display(), current, &root, &parent, &children, &count))
      break;
    std::unique_ptr<Window, TXFree> owned(children);
    if (parent == rootWindow || parent == 0)
      break;
    current = parent;
  }
  XWindowAttributes attributes{};
  XGetWindowAttributes(display(), current, &attributes);
  const int border = attributes.border_width;
  return QRect(attributes.x, attributes.y, attributes.width + 2 * border, attributes.height + 2 * border);
}

bool TXWindowProbe::IsMapped(Window window) {
  XWindowAttributes attributes{};
  // IsViewable also requires mapped ancestors: a window inside a hidden frame does not count as
  // mapped.
  return XGetWindowAttributes(display(), window, &attributes) && attributes.map_state == IsViewable;
}

std::vector<QSize> TXWindowProbe::DescendantSizes(Window window) {
  std::vector<QSize> sizes;
  std::function<void(Window)> visit = [&](Window parent) {
    Window root = 0, parentOut = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display(), parent, &root, &parentOut, &children, &count))
      return;
    std::unique_ptr<Window, TXFree> owned(children);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      // An unmapped child is skipped with all that lies below it.
      if (!XGetWindowAttributes(display(), children[i], &attributes) || attributes.map_state != IsViewable)
        continue;
      sizes.emplace_back(attributes.width, attributes.height);
      visit(children[i]);
    }
  };
  visit(window);
  return sizes;
}

Window TXWindowProbe::Focus() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display(), &focus, &revert);
  return focus;
}

bool TXWindowProbe::GiveFocus(Window window, std::chrono::milliseconds timeout) {
  // The X server accepts the focus only for a viewable window, so it must be mapped by now.
  XSetInputFocus(display(), window, RevertToParent, CurrentTime);
  XSync(display(), False);
  return WaitUntil([&] { return Focus() == window; }, timeout);
}

// Asks the program to close the window, as a title bar's close button does; the program decides
// what follows. With an empty event mask the message goes to the client that created the window.
void TXWindowProbe::RequestClose(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display(), window, False, NoEventMask, &event);
  XFlush(display());
}

void TXWindowProbe::RequestMaximise(Window window) {
  Display *d = display();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1; // _NET_WM_STATE_ADD
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 1; // from an application
  // Sent to the root with these masks, the message reaches the window manager, which does the
  // maximising.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(d);
}

bool TXWindowProbe::IsMaximised(Window window) {
  Display *d = display();
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                         &count, &after, &data) != Success ||
      !data)
    return false;
  std::unique_ptr<unsigned char, TXFree> owned(data);
  const Atom vertical = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom horizontal = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  // Xlib returns format 32 data as an array of C longs, 64 bits wide on 64-bit Linux, so it is
  // read as Atom and not as 32-bit integers.
  const auto *states = reinterpret_cast<const Atom *>(data);
  bool isVertical = false, isHorizontal = false;
  for (unsigned long i = 0; i < count; ++i) {
    isVertical = isVertical || states[i] == vertical;
    isHorizontal = isHorizontal || states[i] == horizontal;
  }
  return isVertical && isHorizontal;
}

// Takes the pixel values as they are, which presumes a visual with 0xRRGGBB pixels; only the alpha
// byte is set.
static QImage ToQImage(XImage *image) {
  QImage out(image->width, image->height, QImage::Format_RGB32);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x)
      out.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
  return out;
}

QImage TXWindowProbe::Grab(Window window) {
  const QRect area = Geometry(window);
  return GrabRoot(area);
}

QImage TXWindowProbe::GrabRoot(const QRect &area) {
  // The area must lie within the root window, or the X server refuses the request.
  XSync(display(), False);
  XImage *image = XGetImage(display(), DefaultRootWindow(display()), area.x(), area.y(),
                            static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()), AllPlanes,
                            ZPixmap);
  if (!image)
    return {};
  QImage out = ToQImage(image);
  XDestroyImage(image);
  return out;
}

Window TXWindowProbe::WaitForTitled(const std::string &title, std::chrono::milliseconds timeout) {
  return WaitFor([&](const std::string &t) { return t == title; }, timeout);
}

// Gives 0 when nothing matched in time. Of several matches it takes the first in Find's order,
// which begins at the bottom of the stacking order.
Window TXWindowProbe::WaitFor(const std::function<bool(const std::string &)> &match,
                              std::chrono::milliseconds timeout) {
  Window found = 0;
  WaitUntil(
      [&] {
        const auto windows = Find(match);
        found = windows.empty() ? 0 : windows.front();
        return found != 0;
      },
      timeout);
  return found;
}
