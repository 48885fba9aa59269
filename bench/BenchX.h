#pragma once
// The suite's view of the X server, from outside the players: their windows
// (found by process id), the keyboard focus, key presses through XTEST, and
// one row of pixels read back from the screen.

#include "platform/uX11Display.h"

#include <X11/Xlib.h>
#include <initializer_list>
#include <optional>
#include <sys/types.h>
#include <vector>

struct TArea {
  int X = 0, Y = 0, Width = 0, Height = 0; // in root coordinates
  long Size() const { return long{Width} * Height; }
};

class TBenchX {
public:
  TBenchX(); // on $DISPLAY; throws when there is none or it lacks XTEST
  Display *display() const { return FDisplay.get(); }

  // The largest mapped top-level window whose _NET_WM_PID is `pid`.
  std::optional<Window> MainWindowOf(pid_t pid);
  // Where the picture is: the largest mapped window inside `top`, or `top`
  // itself when it has none (a player that draws into its own window).
  TArea VideoArea(Window top);
  TArea Geometry(Window window);

  void Focus(Window window);
  // Presses and releases `key` with `modifiers` held, as a user's fingers would.
  void Tap(KeySym key, std::initializer_list<KeySym> modifiers = {});

  // The pixels (0xRRGGBB) of one row of the screen, `width` wide from (x, y).
  bool ReadRow(int x, int y, int width, std::vector<unsigned> &pixels);

private:
  void Key(KeySym key, bool down);
  TX11Display FDisplay;
};
