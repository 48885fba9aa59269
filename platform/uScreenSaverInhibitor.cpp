#include "platform/uScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace {

const char *const ApplicationName = "Pravon";
const char *const Reason = "Playing a video";
// The portal's inhibit flag for the session's idle state (screen blanking,
// locking, suspend on idle).
constexpr uint32_t PortalInhibitIdle = 8;
// How long the end of the program may wait for a service: for the answer
// to a pending inhibit, then for the release to be taken.
constexpr int InhibitTimeoutMs = 2000;
constexpr int FinalReleaseTimeoutMs = 1000;

const char *const ScreenSaverPath = "/org/freedesktop/ScreenSaver";
const char *const ScreenSaverInterface = "org.freedesktop.ScreenSaver";
const char *const PortalRequestInterface = "org.freedesktop.portal.Request";

QDBusMessage Call(const QString &destination, const QString &path, const char *interface, const char *method) {
  return QDBusMessage::createMethodCall(destination, path, QString::fromLatin1(interface), QString::fromLatin1(method));
}

void AddScreenSaverArguments(QDBusMessage &inhibit) {
  inhibit << QString::fromLatin1(ApplicationName) << QString::fromLatin1(Reason);
}

void AddPortalArguments(QDBusMessage &inhibit) {
  // No parent window: the request is the program's, not a dialog's.
  const QVariantMap options{{QStringLiteral("reason"), QString::fromLatin1(Reason)}};
  inhibit << QString() << PortalInhibitIdle << options;
}

// The call that ends the inhibit an answer granted, addressed to the process
// that granted it; none when the service refused or was absent. The screen
// saver answers with a cookie to hand back, the portal with a request object
// to close.
std::optional<QDBusMessage> ScreenSaverRelease(const QDBusPendingCall &answer, const QString &granter) {
  const QDBusPendingReply<uint32_t> cookie = answer;
  if (cookie.isError())
    return std::nullopt;
  QDBusMessage message = Call(granter, QString::fromLatin1(ScreenSaverPath), ScreenSaverInterface, "UnInhibit");
  message << cookie.value();
  return message;
}

std::optional<QDBusMessage> PortalRelease(const QDBusPendingCall &answer, const QString &granter) {
  const QDBusPendingReply<QDBusObjectPath> request = answer;
  if (request.isError())
    return std::nullopt;
  return Call(granter, request.value().path(), PortalRequestInterface, "Close");
}

// How each service is asked, in the order of TScreenSaverInhibitor::TService.
struct TServiceProtocol {
  const char *Name;
  const char *Path;
  const char *Interface;
  void (*AddInhibitArguments)(QDBusMessage &inhibit);
  std::optional<QDBusMessage> (*ReleaseOf)(const QDBusPendingCall &answer, const QString &granter);
};
const TServiceProtocol Services[] = {
    {"org.freedesktop.ScreenSaver", ScreenSaverPath, ScreenSaverInterface, AddScreenSaverArguments,
     ScreenSaverRelease},
    {"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit",
     AddPortalArguments, PortalRelease},
};

QString NameOf(int service) { return QString::fromLatin1(Services[service].Name); }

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
  if (inhibited && !FRelease && !FPending)
    RequestInhibit(ScreenSaver);
  else if (!inhibited)
    Release(false); // a pending request is released when its answer comes
}

void TScreenSaverInhibitor::RequestInhibit(TService service) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return;
  if (!FServiceWatcher) {
    FServiceWatcher =
        std::make_unique<QDBusServiceWatcher>(NameOf(ScreenSaver), bus, QDBusServiceWatcher::WatchForOwnerChange);
    FServiceWatcher->addWatchedService(NameOf(Portal));
    QObject::connect(FServiceWatcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, &FContext,
                     [this](const QString &name, const QString &, const QString &newOwner) {
                       ServiceOwnerChanged(name, newOwner);
                     });
  }
  if (service == ScreenSaver)
    FAskAgain = false; // every service is asked from here on
  const TServiceProtocol &protocol = Services[service];
  QDBusMessage inhibit = Call(NameOf(service), QString::fromLatin1(protocol.Path), protocol.Interface, "Inhibit");
  protocol.AddInhibitArguments(inhibit);
  FPendingService = service;
  FPending = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(inhibit, InhibitTimeoutMs));
  QObject::connect(FPending.get(), &QDBusPendingCallWatcher::finished, &FContext, [this] { InhibitAnswered(); });
}

bool TScreenSaverInhibitor::TakeAnswer() {
  const QString granter = FPending->reply().service();
  FHeldService = FPendingService;
  FRelease = Services[FHeldService].ReleaseOf(*FPending, granter); // none: asked again later
  // The watcher may be the sender of the signal being handled: freed later.
  FAnswered = std::move(FPending);
  // Granted by a process that has given up the name since: it holds nothing.
  const auto owner = FOwners.find(NameOf(FHeldService));
  const bool stale = FRelease && owner != FOwners.end() && owner->second != granter;
  if (stale)
    FRelease.reset();
  return stale;
}

void TScreenSaverInhibitor::InhibitAnswered() {
  const TService asked = FPendingService;
  const bool stale = TakeAnswer();
  if (!FWanted)
    Release(false);
  else if (stale && !FOwners[NameOf(asked)].isEmpty())
    RequestInhibit(asked); // the name's new owner is asked
  else if (!FRelease && asked + 1 < ServiceCount)
    RequestInhibit(static_cast<TService>(asked + 1)); // refused, absent or gone: the next service
  else if (!FRelease && FAskAgain)
    RequestInhibit(ScreenSaver);
}

void TScreenSaverInhibitor::ServiceOwnerChanged(const QString &name, const QString &newOwner) {
  FOwners[name] = newOwner;
  if (FRelease && name == NameOf(FHeldService) && FRelease->service() != newOwner)
    FRelease.reset(); // went with the process that granted it; nothing to release
  // A request on its way is checked against the new owner when answered; a
  // service that came meanwhile is asked once it has been.
  if (FWanted && !FRelease && !newOwner.isEmpty()) {
    if (FPending)
      FAskAgain = true;
    else
      RequestInhibit(ScreenSaver);
  }
}

void TScreenSaverInhibitor::Release(bool waitForSend) {
  if (!FRelease)
    return;
  const QDBusMessage message = *FRelease;
  FRelease.reset();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (waitForSend)
    bus.call(message, QDBus::Block, FinalReleaseTimeoutMs);
  else
    bus.send(message);
}
