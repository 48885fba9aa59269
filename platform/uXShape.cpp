#include "platform/uXShape.h"

// Qt before Xlib: Xlib's macros (Status, None, Bool) break Qt's headers.
#include <QGuiApplication>

#include "platform/uX11Display.h"
#include <X11/extensions/shape.h>

#include <algorithm>
#include <dlfcn.h>

namespace {
using TShapeQuery = Bool (*)(Display *, int *eventBase, int *errorBase);
using TShapeCombineRectangles = void (*)(Display *, Window, int kind, int xOffset, int yOffset,
                                         XRectangle *rectangles, int count, int operation, int ordering);

// The application's own X connection; null when it has none.
Display *ApplicationDisplay() {
  const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// The name of the display the application is connected to; null (meaning
// $DISPLAY) when it has no X connection.
const char *ApplicationDisplayName() {
  Display *display = ApplicationDisplay();
  return display ? DisplayString(display) : nullptr;
}

bool AskDisplay(TShapeQuery query, Display *display) {
  int eventBase = 0, errorBase = 0;
  return query(display, &eventBase, &errorBase) != False;
}
} // namespace

void TShapeLibrary::TCloser::operator()(void *handle) const { dlclose(handle); }

TShapeLibrary::TShapeLibrary(const char *libraryName)
    : FHandle(dlopen(libraryName, RTLD_NOW | RTLD_LOCAL)), FLibraryName(libraryName) {}

bool TShapeLibrary::Loaded() const { return FHandle != nullptr; }

bool TShapeLibrary::DisplayHasShape(const char *displayName) const {
  if (!FHandle)
    return false;
  const auto query = reinterpret_cast<TShapeQuery>(dlsym(FHandle.get(), "XShapeQueryExtension"));
  if (!query)
    return false;
  // Always a connection of our own, closed before the library can be unloaded:
  // the query hooks the library's clean-up into the connection it asks, which
  // would call into unloaded code when the application's connection closes.
  const TX11Display own = OpenX11Display(displayName ? displayName : ApplicationDisplayName());
  return own && AskDisplay(query, own.get());
}

bool TShapeLibrary::CutWindow(unsigned long window, const std::vector<QRect> &rectangles) const {
  Display *display = ApplicationDisplay();
  const auto combine = FHandle ? reinterpret_cast<TShapeCombineRectangles>(
                                     dlsym(FHandle.get(), "XShapeCombineRectangles"))
                               : nullptr;
  if (!display || !combine)
    return false;
  // The call hooks the library's clean-up into the application's connection,
  // which closes after the last owner of this object is gone: from now on the
  // library stays loaded for the rest of the process.
  if (!FPinned)
    FPinned = dlopen(FLibraryName.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
  std::vector<XRectangle> cut;
  cut.reserve(rectangles.size());
  for (const QRect &r : rectangles)
    cut.push_back({static_cast<short>(r.x()), static_cast<short>(r.y()),
                   static_cast<unsigned short>(r.width()), static_cast<unsigned short>(r.height())});
  // A request's length is counted in 16 bits and Xlib sends a list of
  // rectangles as one request: some 32 000 rectangles (the text of a few
  // long names) would wrap it and make the server drop the connection. The
  // list goes in bounded pieces instead, the first setting the shape and the
  // others adding to it.
  constexpr std::size_t PieceSize = 8000;
  std::size_t done = 0;
  do {
    const std::size_t piece = std::min(PieceSize, cut.size() - done);
    combine(display, window, ShapeBounding, 0, 0, cut.data() + done, static_cast<int>(piece),
            done == 0 ? ShapeSet : ShapeUnion, Unsorted);
    done += piece;
  } while (done < cut.size());
  // Xlib keeps the requests in its own buffer, which Qt's event loop does not
  // flush: send them now.
  XFlush(display);
  return true;
}
