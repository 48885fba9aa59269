#pragma once
// An X display of one test's own with a window manager on it, and the
// environment a program gets there: Xvfb with openbox, or a Wayland session
// (weston, headless) with XWayland and weston's X window manager.

// Include it after every Qt header: Xlib's macros clash with Qt's names.

#include "support/PrivateXServer.h"
#include "support/WaylandSession.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <string>

#include "support/XWindowProbe.h"

class TManagedDisplay {
public:
  virtual ~TManagedDisplay() = default;
  // Starts it; empty when it runs, else why not (for the test's skip).
  virtual std::string Missing() = 0;
  virtual std::string DisplayName() = 0;
  // A program's environment for this display's session.
  virtual void Enter(QProcessEnvironment &environment) = 0;
  // Types `key` into `window`, a window of the display.
  virtual void Type(TXWindowProbe &probe, Window window, KeySym key) = 0;
  // Whether the window manager moves a window when its program asks.
  virtual bool MovesOnRequest() const = 0;
};

class TWestonXWayland : public TManagedDisplay {
public:
  std::string Missing() override;
  std::string DisplayName() override { return FSession.XDisplay(); }
  void Enter(QProcessEnvironment &environment) override { FSession.Enter(environment); }
  // Headless, weston has no keyboard: XWayland has no key presses to give,
  // from XTEST either. The press is sent to the window as an event.
  void Type(TXWindowProbe &probe, Window window, KeySym key) override;
  // Only its user moves windows, with the pointer; headless it has none.
  bool MovesOnRequest() const override { return false; }

private:
  TWaylandSession FSession{TWaylandSession::WithXWayland};
};

class TOpenboxDisplay : public TManagedDisplay {
public:
  // `arguments`: openbox's own (a configuration file...).
  explicit TOpenboxDisplay(QStringList arguments = {}) : FArguments(std::move(arguments)) {}
  std::string Missing() override;
  std::string DisplayName() override { return FServer.Name(); }
  void Enter(QProcessEnvironment &environment) override;
  // Gives the window the focus and types through XTEST, as a user would.
  void Type(TXWindowProbe &probe, Window window, KeySym key) override;
  bool MovesOnRequest() const override { return true; }

private:
  QStringList FArguments;
  TPrivateXServer FServer;
};
