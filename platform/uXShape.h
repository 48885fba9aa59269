#pragma once
// The X SHAPE extension, through which the file list overlay cuts its black
// pixels out of its window. libXext is loaded at run time, so that a system
// without it is told so instead of failing to start.

#include <QImage>
#include <memory>
#include <string>

class TShapeLibrary {
public:
  explicit TShapeLibrary(const char *libraryName = "libXext.so.6");

  bool Loaded() const;
  // Whether the X server offers SHAPE (and the library has the query for it).
  // Asks the named display, or without a name the application's display
  // ($DISPLAY when the application has no X connection).
  bool DisplayHasShape(const char *displayName = nullptr) const;
  // Cuts `window`, a window of the application's X connection, to the pixels
  // of `shape` whose bit is 1: a one-bit image (QImage::Format_MonoLSB or
  // Format_Mono) in the window's own pixels as the X server counts them
  // (device pixels, whatever Qt's scaling). An empty image leaves nothing of
  // the window visible. False when the library or the application's X
  // connection is missing, or the server refuses the mask.
  bool CutWindow(unsigned long window, const QImage &shape) const;

private:
  struct TCloser {
    void operator()(void *handle) const;
  };
  std::unique_ptr<void, TCloser> FHandle;
  std::string FLibraryName;
  mutable bool FPinned = false; // kept loaded for good, see CutWindow
};
