#pragma once
// An X server of one test's own (Xvfb on a free display number), optionally
// with a window manager running on it.

#include <QProcess>
#include <QStringList>
#include <memory>
#include <string>

class TPrivateXServer {
public:
  explicit TPrivateXServer(const QStringList &extraArguments = {});
  ~TPrivateXServer();
  bool Started() const { return !FName.empty(); }
  const std::string &Name() const { return FName; } // ":N"
  // Starts `program` (a window manager) on this display with `arguments`;
  // false when it is not installed.
  bool StartWindowManager(const QString &program, const QStringList &arguments = {});
  // Ends the server at once (SIGKILL), as a crash or the end of a session
  // does; returns once it has gone.
  void Kill();

private:
  QProcess FServer;
  QProcess FWindowManager;
  std::string FName;
};
