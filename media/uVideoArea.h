#pragma once
// How a graph meets the window it draws into, in both directions, without
// knowing the window's class: the window is a TVideoArea among the graph's
// clients, and a graph that follows its window is a TVideoAreaListener.

class TFilterGraph;

// The area's size in device pixels (what a video sink scales the picture to).
struct TAreaSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TAreaSize &) const = default;
  bool Empty() const { return Width <= 0 || Height <= 0; }
};

class TVideoArea {
public:
  // The native (X) window the picture is drawn into.
  virtual unsigned long NativeWindow() = 0;
  // A native window of its own that is never shown, for a video sink to hold
  // while the graph changes files: an X sink paints the window it holds
  // black when it is reset, and nothing of that may reach the screen.
  virtual unsigned long ParkingWindow() = 0;
  virtual TAreaSize DeviceSize() const = 0;
  // The graph bound to the area goes away before it: forget it without
  // touching it.
  virtual void GraphGone(TFilterGraph &graph) = 0;

protected:
  ~TVideoArea() = default;
};

// Told on the user-interface thread when the area's size or native window
// changes, and when someone else's picture is about to be drawn there.
class TVideoAreaListener {
public:
  virtual void VideoAreaChanged(TVideoArea &area) = 0;
  // A picture of someone else's is about to be drawn into the area (the
  // next file's, prepared ahead): the graph draws no more there until its
  // next file starts, or one more picture of the old file could land on it.
  virtual void VideoAreaLent(TVideoArea &area) = 0;

protected:
  ~TVideoAreaListener() = default;
};
