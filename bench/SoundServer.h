#pragma once
// A private PulseAudio server with one null sink ("bench"), as a desktop's
// sound server would take the players' sound: started in a private folder
// (its own runtime and state folders, no configuration), reached through
// its own socket, ended by its process id.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TSoundServer {
public:
  TSoundServer(); // throws when the server does not come up
  ~TSoundServer();
  TSoundServer(const TSoundServer &) = delete;
  TSoundServer &operator=(const TSoundServer &) = delete;

  // The server's address for PULSE_SERVER and libpulse: "unix:/path".
  QString Address() const { return "unix:" + SocketPath(); }
  // The source that hears what the null sink plays.
  static const char *Monitor() { return "bench.monitor"; }

private:
  QString SocketPath() const { return FFolder.filePath("native"); }
  QTemporaryDir FFolder;
  QProcess FProcess;
};
