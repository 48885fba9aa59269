#pragma once
// Keeps the desktop awake through the freedesktop screen-saver interface
// (org.freedesktop.ScreenSaver on the session bus). Compositors and screen
// savers that never see synthetic X key presses (a Wayland session behind
// XWayland, savers that watch only D-Bus) honour it. Without a session bus,
// or without a service on it, nothing happens and nothing fails.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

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
  // Takes the cookie from the pending request's answer; true when it came
  // from a process that no longer owns the service's name (then dropped).
  bool TakeAnswer();
  // The service's bus name changed hands (a restart, or the service came or
  // went): the inhibit held or asked for belongs to the old owner.
  void ServiceOwnerChanged();
  // Sends the release of the held inhibit; waitForSend: block until the bus
  // has it (at the end of the program, when no event loop would send it).
  void Release(bool waitForSend);

  bool FWanted = false;
  std::optional<uint32_t> FCookie;
  // The unique bus name of the service process that granted the cookie: the
  // release goes there, never to a later owner that did not grant it.
  QString FCookieOwner;
  // The owner of the service's name as last announced; none before the first
  // announcement.
  std::optional<QString> FOwner;
  std::unique_ptr<QDBusPendingCallWatcher> FPending;
  // The last answered request: its watcher is the sender of the signal being
  // handled when it is answered, so it is freed at the next request or here.
  std::unique_ptr<QDBusPendingCallWatcher> FAnswered;
  std::unique_ptr<QDBusServiceWatcher> FServiceWatcher;
  QObject FContext; // receiver of the watcher's signal, gone with this object
};
