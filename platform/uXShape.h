#pragma once
// The X SHAPE extension, through which the file list overlay cuts its black
// pixels out of its window. libXext is loaded at run time, so that a system
// without it is told so instead of failing to start.

#include <memory>

class TShapeLibrary {
public:
  explicit TShapeLibrary(const char *libraryName = "libXext.so.6");

  bool Loaded() const;
  // Whether the X server offers SHAPE (and the library has the query for it).
  // Asks the named display, or without a name the application's display
  // ($DISPLAY when the application has no X connection).
  bool DisplayHasShape(const char *displayName = nullptr) const;

private:
  struct TCloser {
    void operator()(void *handle) const;
  };
  std::unique_ptr<void, TCloser> FHandle;
};
