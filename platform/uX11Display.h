#pragma once
// An owned connection to the X server, closed with its owner.

#include <X11/Xlib.h>
#include <memory>

struct TX11DisplayCloser {
  void operator()(Display *display) const {
    if (display)
      XCloseDisplay(display);
  }
};
using TX11Display = std::unique_ptr<Display, TX11DisplayCloser>;

// A new connection to $DISPLAY (or `name`); empty when there is no X server.
inline TX11Display OpenX11Display(const char *name = nullptr) {
  return TX11Display(XOpenDisplay(name));
}
