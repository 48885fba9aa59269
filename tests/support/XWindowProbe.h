#pragma once
// Looks at the X server from outside the program under test: its windows,
// their titles and geometry, their pixels; and asks windows to close.

// Include it after every Qt header: Xlib's macros clash with Qt's names.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/uX11Display.h"
#include "support/Wait.h"
#include <X11/Xlib.h>

class TXWindowProbe {
public:
  // On $DISPLAY, or on the named display.
  explicit TXWindowProbe(const char *displayName = nullptr);
  Display *display() const { return FDisplay.get(); }

  // Top-level windows (children of the root; with a window manager, the
  // client windows inside them) whose title satisfies `match`.
  std::vector<Window> Find(const std::function<bool(const std::string &)> &match, bool mappedOnly = true);
  std::vector<Window> FindTitled(const std::string &title) {
    return Find([&](const std::string &t) { return t == title; });
  }
  // The first top-level window titled exactly `title` to appear within
  // `timeout`; 0 when none came.
  Window WaitForTitled(const std::string &title, std::chrono::milliseconds timeout);
  // The same for the first whose title satisfies `match`.
  Window WaitFor(const std::function<bool(const std::string &)> &match, std::chrono::milliseconds timeout);
  std::string Title(Window window);
  QRect Geometry(Window window); // in root coordinates, without decorations
  // The window manager's frame around a client window (the root's child that
  // holds it), in root coordinates; the window itself when it has no frame.
  QRect FrameGeometry(Window window);
  bool IsMapped(Window window);
  // The sizes of the mapped windows inside `window` (children, theirs, ...):
  // the program's native child windows, such as its video area.
  std::vector<QSize> DescendantSizes(Window window);
  Window Focus();
  // Gives `window` the keyboard focus, as a click would without a window
  // manager; whether it has it within `timeout`.
  bool GiveFocus(Window window, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Sends WM_DELETE_WINDOW, as a window manager's close button does.
  void RequestClose(Window window);
  // Asks the window manager to maximise the window, as its maximise button
  // does (_NET_WM_STATE); whether the window is maximised now.
  void RequestMaximise(Window window);
  bool IsMaximised(Window window);
  // The window's pixels, as the X server shows them.
  QImage Grab(Window window);
  QImage GrabRoot(const QRect &area);

private:
  TX11Display FDisplay;
};

// The middle of the program's video area in a main window at `window` (root
// coordinates): below the menu, above the name overlay and the status bar.
inline QPoint VideoAreaMiddle(const QRect &window) {
  return QPoint(window.x() + window.width() / 2, window.y() + 30 + (window.height() - 230) / 2);
}
