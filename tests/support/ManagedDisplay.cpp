// gtest before Xlib, whose macros (None, Bool) break its headers.
#include <gtest/gtest.h>

#include "support/ManagedDisplay.h"
#include "support/XKeyboard.h"

std::string TWestonXWayland::Missing() {
  if (!FSession.Installed())
    return "weston or Xwayland is not installed";
  return FSession.Listening() && !DisplayName().empty() ? "" : "weston did not start XWayland";
}

void TWestonXWayland::Type(TXWindowProbe &probe, Window window, KeySym key) {
  Display *d = probe.display();
  XEvent event{};
  event.xkey.display = d;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(d);
  event.xkey.same_screen = True;
  // A keycode names a key without its modifiers, and the event's state field stays zero, so a
  // keysym that needs Shift arrives as the unshifted key.
  event.xkey.keycode = XKeysymToKeycode(d, key);
  for (const int type : {KeyPress, KeyRelease}) {
    event.type = type;
    XSendEvent(d, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  }
  XSync(d, False);
}

std::string TOpenboxDisplay::Missing() {
  if (!FServer.Started())
    return "no private X server";
  // The window manager starts only in this call, so it has to come before anything that relies on
  // one being there.
  return FServer.StartWindowManager("openbox", FArguments) ? "" : "openbox is not installed";
}

void TOpenboxDisplay::Enter(QProcessEnvironment &environment) {
  environment.insert("DISPLAY", QString::fromStdString(DisplayName()));
}

void TOpenboxDisplay::Type(TXWindowProbe &probe, Window window, KeySym key) {
  XSetInputFocus(probe.display(), window, RevertToParent, CurrentTime);
  // The keyboard below is opened by display name, not through the probe's connection, so the
  // server must have processed the focus change before the key is tapped.
  XSync(probe.display(), False);
  TXKeyboard keyboard(DisplayName().c_str());
  if (!keyboard.Usable())
    ADD_FAILURE() << "no XTEST on " << DisplayName();
  keyboard.Tap(key);
}
