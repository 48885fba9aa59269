#include "support/WaylandSession.h"

#include <QFile>
#include <QStandardPaths>

#include "support/Wait.h"

using namespace std::chrono_literals;

TWaylandSession::TWaylandSession(TXServer x) : FWithX(x == WithXWayland) {
  if (QStandardPaths::findExecutable("weston").isEmpty() || !FRuntime.isValid())
    return;
  if (FWithX && QStandardPaths::findExecutable("Xwayland").isEmpty())
    return;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", FRuntime.path());
  // weston would open a window of its own on an X display it finds.
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  FWeston.setProcessEnvironment(environment);
  FWeston.setStandardOutputFile(QProcess::nullDevice());
  FWeston.setStandardErrorFile(QProcess::nullDevice());
  // The log, in a file (a pipe nobody reads would fill and stop weston),
  // names XWayland's display.
  QStringList arguments{"--backend=headless-backend.so", "--socket=" + Socket(), "--idle-time=0",
                        "--log=" + LogPath()};
  if (FWithX)
    arguments << "--xwayland";
  FWeston.start("weston", arguments);
  FInstalled = FWeston.waitForStarted(5000);
}

TWaylandSession::~TWaylandSession() {
  if (FWeston.state() != QProcess::NotRunning) {
    FWeston.terminate();
    if (!FWeston.waitForFinished(5000))
      FWeston.kill(), FWeston.waitForFinished(5000);
  }
}

bool TWaylandSession::Listening() const {
  return WaitUntil([&] { return QFile::exists(FRuntime.filePath(Socket())); }, 10s);
}

std::string TWaylandSession::XDisplay() {
  if (!FWithX || !FInstalled || !FXDisplay.empty())
    return FXDisplay;
  // "xserver listening on display :N": XWayland itself starts with the
  // first X client, weston listens for it from then on.
  static const QByteArray Announcement = "xserver listening on display ";
  WaitUntil(
      [&] {
        QFile file(LogPath());
        const QByteArray log = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const int at = log.indexOf(Announcement);
        const int end = at < 0 ? -1 : log.indexOf('\n', at);
        if (end < 0)
          return FWeston.state() != QProcess::Running;
        FXDisplay = log.mid(at + Announcement.size(), end - at - Announcement.size()).trimmed().toStdString();
        return true;
      },
      20s);
  return FXDisplay;
}

void TWaylandSession::Enter(QProcessEnvironment &environment) {
  environment.remove("QT_QPA_PLATFORM");
  environment.insert("XDG_SESSION_TYPE", "wayland");
  environment.insert("XDG_RUNTIME_DIR", RuntimeFolder());
  environment.insert("WAYLAND_DISPLAY", Socket());
  if (FWithX)
    environment.insert("DISPLAY", QString::fromStdString(XDisplay()));
}
