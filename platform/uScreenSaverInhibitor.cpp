#include "platform/uScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const char *const Service = "org.freedesktop.ScreenSaver";
const char *const ObjectPath = "/org/freedesktop/ScreenSaver";
const char *const Interface = "org.freedesktop.ScreenSaver";
const char *const ApplicationName = "Pravon";
const char *const Reason = "Playing a video";
// How long the end of the program may wait for the service: for the answer
// to a pending inhibit, then for the release to be taken.
constexpr int InhibitTimeoutMs = 2000;
constexpr int FinalReleaseTimeoutMs = 1000;

QDBusMessage Call(const char *method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(Service), QString::fromLatin1(ObjectPath),
                                        QString::fromLatin1(Interface), QString::fromLatin1(method));
}

// The cookie of a granted inhibit; none when the service refused or was absent.
std::optional<uint32_t> CookieOf(const QDBusPendingCall &call) {
  const QDBusPendingReply<uint32_t> reply = call;
  if (reply.isError())
    return std::nullopt;
  return reply.value();
}

} // namespace

TScreenSaverInhibitor::TScreenSaverInhibitor() = default;

TScreenSaverInhibitor::~TScreenSaverInhibitor() {
  // An inhibit asked for and not yet answered would outlive the program:
  // its answer is awaited, so that it can be released too.
  if (FPending)
    FPending->waitForFinished(); // delivers the answer to InhibitAnswered before it returns
  if (FPending) {
    FCookie = CookieOf(*FPending);
    FPending.reset();
  }
  FWanted = false;
  Release(true);
}

void TScreenSaverInhibitor::SetInhibited(bool inhibited) {
  FWanted = inhibited;
  if (inhibited && !FCookie && !FPending)
    RequestInhibit();
  else if (!inhibited)
    Release(false); // a pending request is released when its answer comes
}

void TScreenSaverInhibitor::RequestInhibit() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return;
  QDBusMessage message = Call("Inhibit");
  message << QString::fromLatin1(ApplicationName) << QString::fromLatin1(Reason);
  FPending = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message, InhibitTimeoutMs));
  QObject::connect(FPending.get(), &QDBusPendingCallWatcher::finished, &FContext, [this] { InhibitAnswered(); });
}

void TScreenSaverInhibitor::InhibitAnswered() {
  FCookie = CookieOf(*FPending); // none: asked again at the next SetInhibited(true)
  // The watcher is the sender of the signal being handled: delete it later.
  FPending.release()->deleteLater();
  if (!FWanted)
    Release(false);
}

void TScreenSaverInhibitor::Release(bool waitForSend) {
  if (!FCookie)
    return;
  QDBusMessage message = Call("UnInhibit");
  message << *FCookie;
  FCookie.reset();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (waitForSend)
    bus.call(message, QDBus::Block, FinalReleaseTimeoutMs);
  else
    bus.send(message);
}
