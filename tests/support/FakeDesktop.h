#pragma once
// The keep-awake services of a desktop, as stand-ins on a test's session bus:
// the screen saver (FakeScreenSaver.h), the desktop portal (FakePortal.h), or
// both; and which of them should hold the player's inhibit.

#include "support/FakePortal.h"
#include "support/FakeScreenSaver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// Which services the desktop offers on its bus.
struct TDesktopServices {
  const char *Name;
  bool ScreenSaver;
  bool ScreenSaverRefuses; // there, but without the inhibit
  bool Portal;
  // The screen saver holds the inhibits, else the portal does.
  bool HeldByScreenSaver() const { return ScreenSaver && !ScreenSaverRefuses; }
};

class TFakeDesktop {
public:
  // Serves the services of `services` on the bus at `address`.
  TFakeDesktop(const TDesktopServices &services, const QString &address);
  bool Served() const { return FServed; }
  // Inhibits held by the service that should hold them, and by the other.
  size_t Active() const;
  size_t ActiveElsewhere() const;
  // Releases and requests that reached the service that should hold them.
  int Releases() const;
  int Requests() const;
  // Checks what the one inhibit held says of itself: the application's name
  // to the screen saver; no window, the idle flag and a reason to the portal.
  void ExpectDescribed() const;
  // Lets Qt's events run until `count` inhibits are held where they should be.
  bool WaitForActive(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
  size_t SaverActive() const { return FSaver ? FSaver->Active().size() : 0; }
  size_t PortalActive() const { return FPortal ? FPortal->Active().size() : 0; }

  TDesktopServices FServices;
  std::unique_ptr<TFakeScreenSaver> FSaver;
  std::unique_ptr<TFakePortal> FPortal;
  bool FServed = true;
};
