#include "platform/uXShape.h"

// Qt before Xlib: Xlib's macros (Status, None, Bool) break Qt's headers.
#include <QGuiApplication>

#include "platform/uX11Bitmap.h"
#include "platform/uX11Display.h"
#include <X11/extensions/shape.h>

#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {
using TShapeQuery = Bool (*)(Display *, int *eventBase, int *errorBase);
using TShapeCombineRectangles = void (*)(Display *, Window, int kind, int xOffset, int yOffset,
                                         XRectangle *rectangles, int count, int operation, int ordering);
using TShapeCombineMask = void (*)(Display *, Window, int kind, int xOffset, int yOffset, Pixmap source,
                                   int operation);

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

// The rows of a one-bit image in the X bitmap format: (width + 7) / 8 bytes
// each, without the image's padding to whole 32-bit words.
std::vector<char> BitmapRows(const QImage &bits) {
  const auto rowBytes = static_cast<std::size_t>((bits.width() + 7) / 8);
  std::vector<char> rows(rowBytes * static_cast<std::size_t>(bits.height()));
  for (int y = 0; y < bits.height(); ++y)
    std::memcpy(rows.data() + rowBytes * static_cast<std::size_t>(y), bits.constScanLine(y), rowBytes);
  return rows;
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

bool TShapeLibrary::CutWindow(unsigned long window, const QImage &shape) const {
  Display *display = ApplicationDisplay();
  if (!display || !FHandle)
    return false;
  // The call hooks the library's clean-up into the application's connection,
  // which closes after the last owner of this object is gone: from now on the
  // library stays loaded for the rest of the process.
  if (!FPinned)
    FPinned = dlopen(FLibraryName.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
  bool cut = false;
  if (shape.isNull()) {
    // No pixmap can be empty: nothing stays through an empty list of rectangles.
    const auto combine =
        reinterpret_cast<TShapeCombineRectangles>(dlsym(FHandle.get(), "XShapeCombineRectangles"));
    if (combine) {
      combine(display, window, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
      cut = true;
    }
  } else {
    // One bitmap, one small shape request, however finely the picture is
    // broken up. (A list of rectangles goes in a single request, whose 16-bit
    // length some tens of thousands of rectangles overflow: the server then
    // drops the connection.) Xlib splits the bitmap's upload to fit. The
    // bitmap can be freed right after: the server takes the shape from it
    // when it reads the request, and reads requests in order.
    const auto combine = reinterpret_cast<TShapeCombineMask>(dlsym(FHandle.get(), "XShapeCombineMask"));
    const QImage bits =
        shape.format() == QImage::Format_MonoLSB ? shape : shape.convertToFormat(QImage::Format_MonoLSB);
    const std::vector<char> rows = BitmapRows(bits);
    const TX11Bitmap mask = combine ? MakeX11Bitmap(display, window, rows.data(),
                                                    static_cast<unsigned>(bits.width()),
                                                    static_cast<unsigned>(bits.height()))
                                    : TX11Bitmap();
    if (mask) {
      combine(display, window, ShapeBounding, 0, 0, mask.pixmap, ShapeSet);
      cut = true;
    }
  }
  // Xlib keeps the requests in its own buffer, which Qt's event loop does not
  // flush: send them now.
  XFlush(display);
  return cut;
}
