#pragma once
// Keeps the desktop awake through the freedesktop screen-saver interface
// (org.freedesktop.ScreenSaver on the session bus). Compositors and screen
// savers that never see synthetic X key presses (a Wayland session behind
// XWayland, savers that watch only D-Bus) honour it. Without a session bus,
// or without a service on it, nothing happens and nothing fails.

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>

class QDBusPendingCallWatcher;

class TScreenSaverInhibitor {
public:
  TScreenSaverInhibitor();
  ~TScreenSaverInhibitor(); // releases an inhibit it holds
  TScreenSaverInhibitor(const TScreenSaverInhibitor &) = delete;
  TScreenSaverInhibitor &operator=(const TScreenSaverInhibitor &) = delete;

  // true: hold an inhibit (asked for once; asked again on a later call if the
  // service refused or was absent). false: release the one held. The calls
  // never wait for the service: its answer arrives through the event loop.
  void SetInhibited(bool inhibited);
  // The service granted an inhibit that has not been released.
  bool Held() const { return FCookie.has_value(); }

private:
  void RequestInhibit();
  void InhibitAnswered();
  // Sends the release of the held inhibit; waitForSend: block until the bus
  // has it (at the end of the program, when no event loop would send it).
  void Release(bool waitForSend);

  bool FWanted = false;
  std::optional<uint32_t> FCookie;
  std::unique_ptr<QDBusPendingCallWatcher> FPending;
  QObject FContext; // receiver of the watcher's signal, gone with this object
};
