/*
 * Runs a sound server as a child process whose home, settings, state and socket all lie in one
 * temporary folder. The constructor prepares the folders and the environment, starts the process
 * and returns once the socket accepts a connection. The destructor ends the process before the
 * members go, so the folder is removed after its user.
 */
#include "bench/SoundServer.h"

#include "bench/UnixSocket.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <stdexcept>

TSoundServer::TSoundServer() {
  for (const char *folder : {"home", "runtime", "state", "config"})
    if (!QDir(FFolder.path()).mkpath(folder))
      throw std::runtime_error("cannot make the sound server's folders");
  QFile::setPermissions(FFolder.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", FFolder.filePath("home"));
  environment.insert("XDG_RUNTIME_DIR", FFolder.filePath("runtime"));
  environment.insert("XDG_CONFIG_HOME", FFolder.filePath("config"));
  environment.insert("PULSE_RUNTIME_PATH", FFolder.filePath("runtime"));
  environment.insert("PULSE_STATE_PATH", FFolder.filePath("state"));
  // Inherited, these would point to the desktop's own sound server and session bus.
  environment.remove("PULSE_SERVER");
  environment.remove("DBUS_SESSION_BUS_ADDRESS");
  FProcess.setProcessEnvironment(environment);
  FProcess.setStandardOutputFile(QProcess::nullDevice());
  FProcess.setStandardErrorFile(FFolder.filePath("server.log"));
  // 48 kHz, the rate of the bench's sound, so that nothing is resampled on
  // the way to the monitor. Anonymous clients: the players and the
  // recorder have no cookie of this server.
  FProcess.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--log-target=stderr", "-L", "module-null-sink sink_name=bench rate=48000 channels=2",
                                "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + SocketPath()});
  // A started process has no socket yet, so both are awaited, up to 10 s each. After a throw this
  // class's destructor does not run; QProcess's own kills a server still running.
  if (!FProcess.waitForStarted(10000) || !WaitForSocket(SocketPath().toStdString(), 10000)) {
    QFile log(FFolder.filePath("server.log"));
    log.open(QIODevice::ReadOnly);
    throw std::runtime_error("the sound server did not start: " + log.readAll().trimmed().toStdString());
  }
}

TSoundServer::~TSoundServer() {
  if (FProcess.state() == QProcess::NotRunning)
    return;
  FProcess.terminate(); // by its process id
  // A server that ignores the polite request for 5 s is killed.
  if (!FProcess.waitForFinished(5000)) {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}
