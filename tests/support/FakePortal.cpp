/*
 * Plays the desktop portal's inhibit on a test bus. Inhibit exports a request object under a fresh
 * path and records the inhibit by that path; the client's Close on that object comes back through
 * Closed, which drops both entries.
 */
#include "support/FakePortal.h"

#include "support/FakeScreenSaver.h"

#include <QDBusConnection>
#include <QMetaObject>

TFakePortal::TFakePortal() = default;

TFakePortal::~TFakePortal() {
  // The name stays empty when Serve was never called.
  if (!FConnectionName.isEmpty())
    QDBusConnection::disconnectFromBus(FConnectionName);
}

bool TFakePortal::Serve(const QString &address) {
  return ServeOnBus(*this, address, QStringLiteral("/org/freedesktop/portal/desktop"),
                    QStringLiteral("org.freedesktop.portal.Desktop"), FConnectionName);
}

QDBusObjectPath TFakePortal::Inhibit(const QString &window, uint flags, const QVariantMap &options) {
  ++FInhibitCalls;
  const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/fake/%1").arg(FNextRequest++);
  auto request = std::make_unique<TFakePortalRequest>(*this, path);
  // Exported before the path is returned, so the client can call Close as soon as it has the
  // answer.
  QDBusConnection(FConnectionName).registerObject(path, request.get(), QDBusConnection::ExportAllSlots);
  FRequests[path] = std::move(request);
  // Without a "reason" option the Reason is an empty string.
  FActive[path] = TInhibit{window, flags, options.value(QStringLiteral("reason")).toString()};
  return QDBusObjectPath(path);
}

void TFakePortal::Closed(const QString &path) {
  ++FCloseCalls;
  FActive.erase(path);
  QDBusConnection(FConnectionName).unregisterObject(path);
  // The request is the receiver of the call being answered: freed afterwards.
  if (auto found = FRequests.find(path); found != FRequests.end()) {
    found->second.release()->deleteLater();
    FRequests.erase(found);
  }
}

void TFakePortalRequest::Close() { FPortal.Closed(FPath); }
