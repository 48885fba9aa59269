#include "support/FakeScreenSaver.h"

#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <cstdlib>

#include "support/XWindowProbe.h"

TPrivateSessionBus::TPrivateSessionBus() {
  if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
    return;
  // The daemon prints its address once it listens.
  FDaemon.setStandardErrorFile(QProcess::nullDevice());
  FDaemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
  if (!FDaemon.waitForStarted(5000))
    return;
  QByteArray line;
  WaitUntil(
      [&] {
        FDaemon.waitForReadyRead(50);
        line += FDaemon.readAllStandardOutput();
        return line.contains('\n') || FDaemon.state() != QProcess::Running;
      },
      std::chrono::seconds(20));
  if (line.contains('\n'))
    FAddress = QString::fromUtf8(line.left(line.indexOf('\n')).trimmed());
}

TPrivateSessionBus::~TPrivateSessionBus() {
  if (FDaemon.state() != QProcess::NotRunning) {
    FDaemon.terminate();
    if (!FDaemon.waitForFinished(5000))
      FDaemon.kill(), FDaemon.waitForFinished(5000);
  }
}

TPrivateSessionBus *SessionBusSuite::Bus = nullptr;

void SessionBusSuite::SetUpTestSuite() {
  Bus = new TPrivateSessionBus;
  if (Bus->Started())
    setenv("DBUS_SESSION_BUS_ADDRESS", Bus->Address().toUtf8().constData(), 1);
}

void SessionBusSuite::TearDownTestSuite() {
  delete Bus;
  Bus = nullptr;
}

TFakeScreenSaver::~TFakeScreenSaver() {
  if (!FConnectionName.isEmpty())
    QDBusConnection::disconnectFromBus(FConnectionName);
}

bool TFakeScreenSaver::Serve(const QString &address) {
  static int served = 0; // a name of its own for each connection
  FConnectionName = QStringLiteral("fake-screensaver-%1").arg(++served);
  QDBusConnection bus = QDBusConnection::connectToBus(address, FConnectionName);
  return bus.isConnected() &&
         bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this, QDBusConnection::ExportAllSlots) &&
         bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
}

uint TFakeScreenSaver::Inhibit(const QString &applicationName, const QString &) {
  ++FInhibitCalls;
  const uint32_t cookie = FNextCookie++;
  FActive[cookie] = applicationName;
  return cookie;
}

void TFakeScreenSaver::UnInhibit(uint cookie) {
  ++FUnInhibitCalls;
  FActive.erase(cookie);
}
