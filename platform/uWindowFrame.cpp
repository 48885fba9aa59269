#include "platform/uWindowFrame.h"

// Qt before Xlib: Xlib's macros (Status, None, Bool) break Qt's headers.
#include <QGuiApplication>
#include <QMetaObject>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <memory>

namespace {

// The application's own X connection; null when it has none.
Display *ApplicationDisplay() {
  const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

struct TXFree {
  void operator()(void *data) const {
    if (data)
      XFree(data);
  }
};

// The parent of `window`; 0 when the window is gone.
Window ParentOf(Display *display, Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count))
    return 0;
  const std::unique_ptr<Window, TXFree> owned(children);
  return parent;
}

// The root's child that holds `window`: its window manager's frame, or the
// window itself.
Window TopOf(Display *display, Window window) {
  const Window root = DefaultRootWindow(display);
  for (Window current = window;;) {
    const Window parent = ParentOf(display, current);
    if (parent == 0 || parent == root)
      return parent == 0 ? 0 : current;
    current = parent;
  }
}

// A window's bounds in root coordinates, its border included.
bool RootBounds(Display *display, Window window, QRect &bounds) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes))
    return false;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
    return false;
  const int border = attributes.border_width;
  bounds = QRect(x - border, y - border, attributes.width + 2 * border, attributes.height + 2 * border);
  return true;
}

} // namespace

TWindowFrame::TWindowFrame(unsigned long window, std::function<void()> onMoved)
    : FWindow(window), FOnMoved(std::move(onMoved)) {
  if (QCoreApplication *application = QCoreApplication::instance())
    application->installNativeEventFilter(this);
  WatchFrame();
}

TWindowFrame::~TWindowFrame() = default; // the base class uninstalls the filter

void TWindowFrame::WatchFrame() {
  Display *display = ApplicationDisplay();
  if (!display)
    return;
  const Window frame = TopOf(display, FWindow);
  // Our own window: Qt has already asked for its moves.
  if (frame != 0 && frame != FWindow && frame != FFrame) {
    // Only the frame's own structure: a mask of ours beside the manager's.
    XSelectInput(display, frame, StructureNotifyMask);
    XFlush(display);
  }
  FFrame = frame;
}

bool TWindowFrame::Bounds(QRect &client, QRect &frame) {
  Display *display = ApplicationDisplay();
  if (!display || !RootBounds(display, FWindow, client))
    return false;
  if (FFrame == 0 || !RootBounds(display, FFrame, frame))
    frame = client;
  return true;
}

bool TWindowFrame::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
  if (eventType != "xcb_generic_event_t")
    return false;
  const auto *event = static_cast<const xcb_generic_event_t *>(message);
  const uint8_t type = event->response_type & 0x7F; // the high bit marks sent events
  bool moved = false;
  if (type == XCB_CONFIGURE_NOTIFY) {
    const auto *configure = static_cast<const xcb_configure_notify_event_t *>(message);
    moved = configure->window == FFrame || configure->window == FWindow;
  } else if (type == XCB_REPARENT_NOTIFY) {
    const auto *reparent = static_cast<const xcb_reparent_notify_event_t *>(message);
    if (reparent->window == FWindow) {
      WatchFrame();
      moved = true;
    }
  }
  // Queued: the window's own handlers see the event first; Qt goes on with it too.
  if (moved)
    QMetaObject::invokeMethod(&FCallbackContext, FOnMoved, Qt::QueuedConnection);
  return false;
}
