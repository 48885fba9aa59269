#include "platform/uScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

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

QDBusMessage Call(const QString &destination, const char *method) {
  return QDBusMessage::createMethodCall(destination, QString::fromLatin1(ObjectPath), QString::fromLatin1(Interface),
                                        QString::fromLatin1(method));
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
  FWanted = false;
  if (FPending) {
    QObject::disconnect(FPending.get(), nullptr, &FContext, nullptr);
    FPending->waitForFinished();
    TakeAnswer();
  }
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
  if (!FServiceWatcher) {
    FServiceWatcher = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(Service), bus,
                                                            QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(FServiceWatcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, &FContext,
                     [this](const QString &, const QString &, const QString &newOwner) {
                       FOwner = newOwner;
                       ServiceOwnerChanged();
                     });
  }
  QDBusMessage message = Call(QString::fromLatin1(Service), "Inhibit");
  message << QString::fromLatin1(ApplicationName) << QString::fromLatin1(Reason);
  FPending = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message, InhibitTimeoutMs));
  QObject::connect(FPending.get(), &QDBusPendingCallWatcher::finished, &FContext, [this] { InhibitAnswered(); });
}

bool TScreenSaverInhibitor::TakeAnswer() {
  FCookie = CookieOf(*FPending); // none: asked again at the next SetInhibited(true)
  FCookieOwner = FPending->reply().service();
  // The watcher may be the sender of the signal being handled: freed later.
  FAnswered = std::move(FPending);
  // Granted by a process that has given up the name since: it holds nothing.
  const bool stale = FCookie && FOwner && *FOwner != FCookieOwner;
  if (stale)
    FCookie.reset();
  return stale;
}

void TScreenSaverInhibitor::InhibitAnswered() {
  const bool stale = TakeAnswer();
  if (!FWanted)
    Release(false);
  else if (stale && !FOwner->isEmpty())
    RequestInhibit(); // the name's new owner is asked
}

void TScreenSaverInhibitor::ServiceOwnerChanged() {
  if (FCookie && FCookieOwner != *FOwner)
    FCookie.reset(); // went with the process that granted it; nothing to release
  // A request on its way is checked against the new owner when answered.
  if (FWanted && !FCookie && !FPending && !FOwner->isEmpty())
    RequestInhibit();
}

void TScreenSaverInhibitor::Release(bool waitForSend) {
  if (!FCookie)
    return;
  QDBusMessage message = Call(FCookieOwner, "UnInhibit");
  message << *FCookie;
  FCookie.reset();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (waitForSend)
    bus.call(message, QDBus::Block, FinalReleaseTimeoutMs);
  else
    bus.send(message);
}
