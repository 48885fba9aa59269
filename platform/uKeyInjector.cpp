/*
 * Opens its own X connection in the constructor, looks up XTEST and the Shift_L key code there
 * once, and reuses both for each press. Without a server FConnection stays null, which
 * InjectShiftPress checks first.
 */
#include "platform/uKeyInjector.h"

#include "platform/uX11Display.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

struct TKeyInjector::TConnection {
  TX11Display Display;
  bool HasXTest = false;
  KeyCode ShiftKeyCode = 0;
};

TKeyInjector::TKeyInjector(const char *displayName) {
  TX11Display display = OpenX11Display(displayName);
  if (!display)
    return;
  FConnection = std::make_unique<TConnection>();
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  FConnection->HasXTest = XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor);
  FConnection->ShiftKeyCode = XKeysymToKeycode(display.get(), XK_Shift_L);
  FConnection->Display = std::move(display);
}

// Defined here because unique_ptr needs the complete TConnection to delete it.
TKeyInjector::~TKeyInjector() = default;

bool TKeyInjector::InjectShiftPress() {
  if (!FConnection || !FConnection->HasXTest || FConnection->ShiftKeyCode == 0)
    return false;
  Display *display = FConnection->Display.get();
  // Press and release go out as a pair; without the release the server would keep Shift held down.
  XTestFakeKeyEvent(display, FConnection->ShiftKeyCode, True, CurrentTime);
  XTestFakeKeyEvent(display, FConnection->ShiftKeyCode, False, CurrentTime);
  // The requests wait in Xlib's buffer until flushed, and nothing else ever
  // flushes this connection.
  XFlush(display);
  return true;
}
