#pragma once
// A stand-in for the desktop portal's inhibit on a test's session bus: it
// takes org.freedesktop.portal.Desktop and serves org.freedesktop.portal.Inhibit
// at /org/freedesktop/portal/desktop. Each Inhibit is answered with a request
// object of its own (org.freedesktop.portal.Request), and the inhibit lasts
// until that request is closed, as the portal's does.

#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <map>
#include <memory>

class TFakePortalRequest;

class TFakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
  TFakePortal();
  ~TFakePortal() override;
  // Takes the service name on the bus at address; false when that fails.
  bool Serve(const QString &address);

  struct TInhibit {
    QString Window;
    uint Flags = 0;
    QString Reason; // the "reason" option
  };
  // Inhibits granted and not closed, by their request's object path.
  const std::map<QString, TInhibit> &Active() const { return FActive; }
  int InhibitCalls() const { return FInhibitCalls; }
  int CloseCalls() const { return FCloseCalls; }

public slots:
  QDBusObjectPath Inhibit(const QString &window, uint flags, const QVariantMap &options);

private:
  friend class TFakePortalRequest;
  void Closed(const QString &path);

  std::map<QString, TInhibit> FActive;
  std::map<QString, std::unique_ptr<TFakePortalRequest>> FRequests;
  int FNextRequest = 1;
  int FInhibitCalls = 0;
  int FCloseCalls = 0;
  QString FConnectionName;
};

// One inhibit's request object: Close ends the inhibit.
class TFakePortalRequest : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
  TFakePortalRequest(TFakePortal &portal, QString path) : FPortal(portal), FPath(std::move(path)) {}

public slots:
  void Close();

private:
  TFakePortal &FPortal;
  QString FPath;
};
