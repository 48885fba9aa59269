#include "support/FakeScreenSaver.h"

#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <cstdlib>

#include "support/TestFiles.h"
#include "support/XWindowProbe.h"

#include <filesystem>

TPrivateSessionBus::TPrivateSessionBus() {
  // Each early return leaves FAddress empty, which Started reports as false.
  if (QStandardPaths::findExecutable("dbus-daemon").isEmpty() || !FFolder.isValid())
    return;
  // A session bus that anyone of this user may use and own names on, and
  // that starts no services: the host's session configuration would let a
  // request for a name start the host's own service on this bus.
  const QString configuration = FFolder.filePath("session.conf");
  WriteFileBytes(std::filesystem::path(configuration.toStdString()),
                 "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig>\n"
                 "  <type>session</type>\n"
                 "  <listen>unix:dir=" + FFolder.path().toStdString() + "</listen>\n"
                 "  <auth>EXTERNAL</auth>\n"
                 "  <policy context=\"default\">\n"
                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                 "    <allow eavesdrop=\"true\"/>\n"
                 "    <allow own=\"*\"/>\n"
                 "  </policy>\n"
                 "</busconfig>\n");
  // The daemon prints its address once it listens.
  FDaemon.setStandardErrorFile(QProcess::nullDevice());
  // --nofork keeps the daemon the direct child of FDaemon, so that the destructor can end it;
  // descriptor 1 is the standard output read below.
  FDaemon.start("dbus-daemon", {"--config-file=" + configuration, "--nofork", "--nopidfile", "--print-address=1"});
  if (!FDaemon.waitForStarted(5000))
    return;
  QByteArray line;
  // The address may arrive in pieces, so the bytes are gathered until a newline; a daemon that
  // exits ends the wait early.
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
    // Stopped here, before the members go and FFolder removes the socket's folder.
    FDaemon.terminate();
    if (!FDaemon.waitForFinished(5000))
      FDaemon.kill(), FDaemon.waitForFinished(5000);
  }
}

TPrivateSessionBus *SessionBusSuite::Bus = nullptr;

void SessionBusSuite::SetUpTestSuite() {
  Bus = new TPrivateSessionBus;
  // When no bus started, the variable keeps the value it had.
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

bool ServeOnBus(QObject &object, const QString &address, const QString &path, const QString &service,
                QString &connectionName) {
  static int served = 0; // a name of its own for each connection
  // The first connection is "fake-service-1", the next "fake-service-2": connectToBus given a name
  // already in use would return that existing connection.
  connectionName = QStringLiteral("fake-service-%1").arg(++served);
  QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
  // The object is exported before the name is taken, so a client that sees the name finds the
  // object there.
  return bus.isConnected() && bus.registerObject(path, &object, QDBusConnection::ExportAllSlots) &&
         bus.registerService(service);
}

bool TFakeScreenSaver::Serve(const QString &address) {
  return ServeOnBus(*this, address, QStringLiteral("/org/freedesktop/ScreenSaver"),
                    QStringLiteral("org.freedesktop.ScreenSaver"), FConnectionName);
}

uint TFakeScreenSaver::Inhibit(const QString &applicationName, const QString &) {
  ++FInhibitCalls;
  if (FRefuse) {
    // The error goes out as the reply to the current D-Bus call, and the 0 returned below is not
    // sent.
    sendErrorReply(QDBusError::NotSupported, QStringLiteral("no inhibit here"));
    return 0;
  }
  // Cookies count up from 1, so the first two grants get 1 and 2.
  const uint32_t cookie = FNextCookie++;
  FActive[cookie] = applicationName;
  return cookie;
}

void TFakeScreenSaver::UnInhibit(uint cookie) {
  ++FUnInhibitCalls;
  // An unknown cookie erases nothing, yet the call has been counted.
  FActive.erase(cookie);
}
