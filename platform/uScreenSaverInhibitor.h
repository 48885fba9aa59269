#pragma once
// Keeps the desktop awake through the session bus: the freedesktop
// screen-saver interface (org.freedesktop.ScreenSaver) where a service grants
// it, else the desktop portal's inhibit (org.freedesktop.portal.Inhibit, "idle"),
// which Wayland desktops offer where they lack the former. Compositors and
// screen savers that never see synthetic X key presses (a Wayland session
// behind XWayland, savers that watch only D-Bus) honour them. Without a
// session bus, or without either service on it, nothing happens and nothing
// fails.

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <map>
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

  // true: hold an inhibit (asked for once; asked again on a later call if
  // every service refused or was absent). false: release the one held. The
  // calls never wait for a service: its answer arrives through the event loop.
  void SetInhibited(bool inhibited);
  // A service granted an inhibit that has not been released.
  bool Held() const { return FRelease.has_value(); }

private:
  // The services asked, in this order: the next is asked when one refuses.
  enum TService { ScreenSaver, Portal, ServiceCount };

  void RequestInhibit(TService service);
  void InhibitAnswered();
  // Takes the grant from the pending request's answer; true when it came
  // from a process that no longer owns the service's name (then dropped).
  bool TakeAnswer();
  // A service's bus name changed hands (a restart, or the service came or
  // went): the inhibit held or asked for there belongs to the old owner.
  void ServiceOwnerChanged(const QString &name, const QString &newOwner);
  // Sends the release of the held inhibit; waitForSend: block until the bus
  // has it (at the end of the program, when no event loop would send it).
  void Release(bool waitForSend);

  bool FWanted = false;
  // A service's name got an owner while a request was on its way, perhaps
  // sent before: unless an answer grants an inhibit, the services are asked
  // again from the first.
  bool FAskAgain = false;
  // The call that ends the inhibit held, addressed to the unique bus name of
  // the process that granted it (never to a later owner that did not):
  // UnInhibit with the screen saver's cookie, or Close on the portal's request.
  std::optional<QDBusMessage> FRelease;
  TService FHeldService = ScreenSaver;
  // The service the pending request asks.
  TService FPendingService = ScreenSaver;
  // The owners of the services' names as last announced, by name; a name not
  // in it has had no announcement yet.
  std::map<QString, QString> FOwners;
  std::unique_ptr<QDBusPendingCallWatcher> FPending;
  // The last answered request: its watcher is the sender of the signal being
  // handled when it is answered, so it is freed at the next request or here.
  std::unique_ptr<QDBusPendingCallWatcher> FAnswered;
  std::unique_ptr<QDBusServiceWatcher> FServiceWatcher;
  QObject FContext; // receiver of the watchers' signals, gone with this object
};
