#pragma once
// The end of the program when its X server goes away under it (the session
// ends, XWayland restarts): at once, with exit code 1 and a line on standard
// error, instead of the toolkit's and Xlib's exit(), which run the program's
// teardown against a dead connection from whichever thread noticed first
// (GStreamer's sinks have connections of their own) and can hang there.
// Before the end, the main thread gets to run last words that need no X
// connection (writing the settings file); a thread other than the main one
// that notices the loss waits for the main thread to notice it too. Should
// the main thread not come (it waits for a stopped thread), the program ends
// without them, LostDisplayDeadlineMs after the loss was noticed.
// (No X11 header here: its macros break Qt and GoogleTest headers.)

#include <functional>

struct _XDisplay;

inline constexpr int LostDisplayDeadlineMs = 1500;

class TLostDisplayGuard {
public:
  // display: the toolkit's own connection; an exit() on the main thread is
  // taken for the toolkit's reaction to the loss when this connection has
  // reached its end (any other exit() goes on as usual). lastWords run on the
  // main thread only, at most once, and must not use the X connection.
  TLostDisplayGuard(_XDisplay *display, std::function<void()> lastWords);
  ~TLostDisplayGuard(); // from here on the program's own end is an ordinary one
  TLostDisplayGuard(const TLostDisplayGuard &) = delete;
  TLostDisplayGuard &operator=(const TLostDisplayGuard &) = delete;
};
