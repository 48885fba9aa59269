#include "platform/uXShape.h"

// Qt before Xlib: Xlib's macros (Status, None, Bool) break Qt's headers.
#include <QGuiApplication>

#include "platform/uX11Display.h"

#include <dlfcn.h>

namespace {
using TShapeQuery = Bool (*)(Display *, int *eventBase, int *errorBase);

// The name of the display the application is connected to; null (meaning
// $DISPLAY) when it has no X connection.
const char *ApplicationDisplayName() {
  const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display *display = x11 ? x11->display() : nullptr;
  return display ? DisplayString(display) : nullptr;
}

bool AskDisplay(TShapeQuery query, Display *display) {
  int eventBase = 0, errorBase = 0;
  return query(display, &eventBase, &errorBase) != False;
}
} // namespace

void TShapeLibrary::TCloser::operator()(void *handle) const { dlclose(handle); }

TShapeLibrary::TShapeLibrary(const char *libraryName)
    : FHandle(dlopen(libraryName, RTLD_NOW | RTLD_LOCAL)) {}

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
