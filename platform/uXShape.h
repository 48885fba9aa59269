#pragma once
// The X SHAPE extension, through which the file list overlay cuts its black
// pixels out of its window. libXext is loaded at run time, so that a system
// without it is told so instead of failing to start.

#include <QRect>
#include <memory>
#include <string>
#include <vector>

class TShapeLibrary {
public:
  explicit TShapeLibrary(const char *libraryName = "libXext.so.6");

  bool Loaded() const;
  // Whether the X server offers SHAPE (and the library has the query for it).
  // Asks the named display, or without a name the application's display
  // ($DISPLAY when the application has no X connection).
  bool DisplayHasShape(const char *displayName = nullptr) const;
  // Cuts `window`, a window of the application's X connection, to
  // `rectangles`, given in its own pixels as the X server counts them (device
  // pixels, whatever Qt's scaling); no rectangle leaves nothing of it visible.
  // Any number of rectangles: they go in requests of bounded length.
  // False when the library or the application's X connection is missing.
  bool CutWindow(unsigned long window, const std::vector<QRect> &rectangles) const;

private:
  struct TCloser {
    void operator()(void *handle) const;
  };
  std::unique_ptr<void, TCloser> FHandle;
  std::string FLibraryName;
  mutable bool FPinned = false; // kept loaded for good, see CutWindow
};
