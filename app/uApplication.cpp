#include "app/uApplication.h"

#include <QFont>
#include <QMessageBox>

#include <cstdlib>
#include <cstring>
#include <iostream>

// After Qt's headers: Xlib's macros clash with Qt's names.
#include "platform/uX11Display.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) { SubstituteFormFace(); }

void SubstituteFormFace() {
  // IPAPGothic is drawn to the metrics of the face the forms name, so names fit
  // the overlay's 12-pixel lines; Noto Sans CJK JP, taller, where it is absent.
  QFont::insertSubstitutions(QString::fromUtf8(FormFontFace),
                             {"IPAPGothic", "Noto Sans CJK JP", "Noto Sans CJK", "VL PGothic"});
}

bool UseX11Platform() {
  // The overlay needs X11 (SHAPE, stacking, window lookup); in a Wayland
  // session Qt would pick its Wayland plug-in, so xcb is asked for (XWayland
  // serves it) unless the user named a platform on purpose.
  const char *chosen = std::getenv("QT_QPA_PLATFORM");
  if (!chosen || !*chosen) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    chosen = "xcb";
  }
  if (std::strncmp(chosen, "xcb", 3) != 0 || OpenX11Display())
    return true;
  const char *display = std::getenv("DISPLAY");
  std::cerr << "pravon2: no X display could be opened (DISPLAY is ";
  if (display && *display)
    std::cerr << '"' << display << '"';
  else
    std::cerr << "not set";
  std::cerr << "). The player needs an X server; in a Wayland session it runs through XWayland.\n";
  return false;
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleCurrentException();
    return true;
  }
}

std::string ErrorBoxText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
    message += '.';
  return message;
}

void HandleCurrentException() {
  std::string message;
  try {
    throw;
  } catch (const std::exception &error) {
    message = error.what();
  } catch (...) {
    message = "Unknown error";
  }
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle),
                  QString::fromUtf8(ErrorBoxText(message)), QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText); // messages carry file names, which are data, never markup
  box.exec();
}
