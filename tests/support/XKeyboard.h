#pragma once
// Key presses through the X server's XTEST extension, from the test's own
// connection: they reach whichever window has the keyboard focus, as a
// user's presses do.

// Include it after every Qt header: Xlib's macros clash with Qt's names.

#include <string>
#include <vector>

#include "platform/uX11Display.h"
#include <X11/Xlib.h>

class TXKeyboard {
public:
  explicit TXKeyboard(const char *displayName = nullptr);
  bool Usable() const { return FUsable; }

  // Holds the modifiers (keysyms such as XK_Control_L), presses and releases
  // the key, then lets the modifiers go, in reverse order.
  void Tap(KeySym key, const std::vector<KeySym> &modifiers = {});
  // The same by X key code, whatever the layout puts on that key.
  void TapCode(unsigned keycode);
  // Types ASCII text on the US layout, Shift where it needs it.
  void Type(const std::string &text);
  void Press(unsigned keycode);
  void Release(unsigned keycode);
  unsigned Code(KeySym key);

private:
  TX11Display FDisplay;
  bool FUsable = false;
};
