/*
 * Starts Xvfb and learns its display name from the number the server writes to its stdout. FName
 * is filled in only then, and an empty name is what marks a server that did not start.
 * StartWindowManager needs that name, and runs the manager on the display as a second child
 * process. The destructor ends the manager first, while its display is still there, and then the
 * server.
 */
#include "support/PrivateXServer.h"

#include <QStandardPaths>
#include <QThread>

#include "support/XWindowProbe.h"

TPrivateXServer::TPrivateXServer(const QStringList &extraArguments) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty())
    return;
  // Xvfb picks a free display number itself and writes it to stdout once it
  // accepts connections.
  FServer.setStandardErrorFile(QProcess::nullDevice());
  // -noreset: the server does not start itself over when its last client leaves.
  FServer.start("Xvfb", QStringList{"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x800x24"} +
                            extraArguments);
  if (!FServer.waitForStarted(5000))
    return;
  // The number may arrive in pieces, so the reads are joined until the newline: "12" and then
  // "3\n" give ":123". A server that has died ends the wait early, and FName stays empty.
  QByteArray number;
  WaitUntil(
      [&] {
        FServer.waitForReadyRead(50);
        number += FServer.readAllStandardOutput();
        return number.contains('\n') || FServer.state() != QProcess::Running;
      },
      std::chrono::seconds(30));
  if (number.contains('\n'))
    FName = ":" + number.trimmed().toStdString();
}

TPrivateXServer::~TPrivateXServer() {
  for (QProcess *process : {&FWindowManager, &FServer}) {
    if (process->state() != QProcess::NotRunning) {
      process->terminate();
      if (!process->waitForFinished(5000))
        process->kill(), process->waitForFinished(5000);
    }
  }
}

void TPrivateXServer::Kill() {
  FServer.kill();
  FServer.waitForFinished(5000);
}

bool TPrivateXServer::StartWindowManager(const QString &program, const QStringList &arguments) {
  if (!Started() || QStandardPaths::findExecutable(program).isEmpty())
    return false;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", QString::fromStdString(FName));
  FWindowManager.setProcessEnvironment(environment);
  FWindowManager.setStandardOutputFile(QProcess::nullDevice());
  FWindowManager.setStandardErrorFile(QProcess::nullDevice());
  FWindowManager.start(program, arguments);
  if (!FWindowManager.waitForStarted(5000))
    return false;
  // The manager announces itself on the root window once it runs.
  TXWindowProbe probe(FName.c_str());
  Display *d = probe.display();
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  return WaitUntil(
      [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        // A missing property also gives Success, with a count of 0, so only the count tells that a
        // manager has set it.
        const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                                              &format, &count, &after, &data) == Success &&
                           count == 1;
        if (data)
          XFree(data);
        return found;
      },
      std::chrono::seconds(10));
}
