#pragma once
// The suite's view of the X server, from outside the players: their windows
// (found by process id), the keyboard focus, key presses through XTEST, and
// pixels read back from the screen.

// Xlib stays out of this header: its macros clash with Qt's names.
#include <initializer_list>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

struct _XDisplay;
using TXWindow = unsigned long;
using TKeySym = unsigned long; // the XK_ values of <X11/keysym.h>

struct TArea {
  int X = 0, Y = 0, Width = 0, Height = 0; // in root coordinates
  long Size() const { return long{Width} * Height; }
};

class TBenchX {
public:
  TBenchX(); // on $DISPLAY; throws when there is none or it lacks XTEST

  // The largest mapped top-level window whose _NET_WM_PID is `pid`.
  std::optional<TXWindow> MainWindowOf(pid_t pid);
  // All of them: the main window and any other the player shows (an overlay).
  std::vector<TXWindow> WindowsOf(pid_t pid);
  // Where the picture is: the largest mapped window inside `top`, or `top`
  // itself when it has none (a player that draws into its own window).
  TArea VideoArea(TXWindow top);
  TArea Geometry(TXWindow window);

  void Focus(TXWindow window);
  // Presses and releases `key` with `modifiers` held, as a user's fingers would.
  void Tap(TKeySym key, std::initializer_list<TKeySym> modifiers = {});

  // The pixels (0xRRGGBB) of one row of the screen, `width` wide from (x, y).
  bool ReadRow(int x, int y, int width, std::vector<unsigned> &pixels);
  // The pixels of a part of the screen, row by row.
  bool ReadArea(const TArea &area, std::vector<unsigned> &pixels);

private:
  struct TCloser {
    void operator()(_XDisplay *display) const;
  };
  _XDisplay *display() const { return FDisplay.get(); }
  void Key(TKeySym key, bool down);
  std::unique_ptr<_XDisplay, TCloser> FDisplay;
};
