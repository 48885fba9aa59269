#pragma once
// A session bus of one test's own (dbus-daemon with a configuration of its
// own: no service files, so nothing of the host is ever started on it) and a
// stand-in for the desktop's screen saver on it: it serves
// org.freedesktop.ScreenSaver's Inhibit and UnInhibit and records them (the
// desktop portal's stand-in: FakePortal.h).

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <map>
#include <string>

class TPrivateSessionBus {
public:
  TPrivateSessionBus();
  ~TPrivateSessionBus();
  bool Started() const { return !FAddress.isEmpty(); }
  // The address clients connect to (DBUS_SESSION_BUS_ADDRESS).
  const QString &Address() const { return FAddress; }

private:
  QTemporaryDir FFolder; // its configuration and its socket
  QProcess FDaemon;
  QString FAddress;
};

// One private session bus for a fixture's test suite, in the environment
// (DBUS_SESSION_BUS_ADDRESS) from the suite's start: Qt connects to the
// session bus once, at first use, with the address it finds there then.
// A fixture that also derives from ::testing::Test names these with `using`.
class SessionBusSuite {
public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

protected:
  static TPrivateSessionBus *Bus;
};

// Connects to the bus at `address` on a connection of its own (named in
// `connectionName`, to be disconnected by the caller), exports `object`'s
// slots at `path` and takes the bus name `service`; false when any fails.
bool ServeOnBus(QObject &object, const QString &address, const QString &path, const QString &service,
                QString &connectionName);

class TFakeScreenSaver : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
  TFakeScreenSaver() = default;
  ~TFakeScreenSaver() override;
  // Takes the service name on the bus at address; false when that fails.
  bool Serve(const QString &address);
  // Every Inhibit is answered with an error, as a desktop's screen-saver
  // service without the inhibit does.
  void RefuseInhibits() { FRefuse = true; }

  // Inhibits granted and not released, by cookie: the application name given.
  const std::map<uint32_t, QString> &Active() const { return FActive; }
  int InhibitCalls() const { return FInhibitCalls; }
  int UnInhibitCalls() const { return FUnInhibitCalls; }

public slots:
  uint Inhibit(const QString &applicationName, const QString &reason);
  void UnInhibit(uint cookie);

private:
  std::map<uint32_t, QString> FActive;
  uint32_t FNextCookie = 1;
  int FInhibitCalls = 0;
  int FUnInhibitCalls = 0;
  bool FRefuse = false;
  QString FConnectionName;
};
