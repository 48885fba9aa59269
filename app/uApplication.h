#pragma once
// The application object: the default error handler that every error escaping
// an event handler reaches, and Qt's own user settings kept in memory for the
// run.

#include "app/uToolkitSettings.h"

#include <QApplication>
#include <string>

// Makes Qt start on X11 (xcb; XWayland in a Wayland session) unless
// QT_QPA_PLATFORM names another platform. Call before the application object
// exists. False, with the reason on standard error, when X11 is to be used and
// no X display answers.
bool UseX11Platform();

class TApplication : public QApplication {
public:
  TApplication(int &argc, char **argv);
  bool notify(QObject *receiver, QEvent *event) override;

private:
  TToolkitSettingsInMemory FToolkitSettings;
};

// The application's title: the error box's caption and the title window a
// second start looks for.
inline constexpr const char *ApplicationTitle = "Pravon";
// The face the forms ask for, mapped to a Japanese font present on Linux.
inline constexpr const char *FormFontFace = "ＭＳ Ｐゴシック";
// Maps FormFontFace to the fonts that stand for it here; the application
// object does it when it is made.
void SubstituteFormFace();

// The text of the error box: the message with "." appended when its last
// character sorts above ".".
std::string ErrorBoxText(std::string message);
// Shows the current exception in the modal error box (caption "Pravon", error
// icon, OK); call it from a catch block. The program then goes on.
void HandleCurrentException();

// Wraps an event handler (taking no arguments) so that its errors reach the
// default error handler here, before they could unwind through the toolkit.
template <class F> auto Guarded(F handler) {
  return [handler]() mutable {
    try {
      handler();
    } catch (...) {
      HandleCurrentException();
    }
  };
}
