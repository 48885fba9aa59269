#pragma once
// Runs the real program as a separate process, from a private folder, so that
// its settings file (next to the executable) belongs to the test alone.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "support/TestFiles.h"

class TProgramRun {
public:
  TProgramRun();
  ~TProgramRun();

  const QString &ExePath() const { return FExePath; }
  QString SettingsPath() const { return FDir.filePath("pravon2.xml"); }
  QString FolderPath() const { return FDir.path(); }
  QProcessEnvironment &Environment() { return FEnvironment; }

  // Starts a process of the program; the object keeps it. Its output goes to
  // the test's own unless `channels` says otherwise.
  QProcess &Start(const QStringList &arguments = {},
                  QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels);
  // Waits for the process to end by itself; its exit code, or -1.
  static int WaitForExit(QProcess &process, int milliseconds = 30000);

private:
  QTemporaryDir FDir;
  QString FExePath;
  QProcessEnvironment FEnvironment;
  std::vector<std::unique_ptr<QProcess>> FProcesses;
};

// The file helpers of TestFiles.h, for Qt's path strings.
inline std::string ReadFileBytes(const QString &path) {
  return ReadFileBytes(std::filesystem::path(path.toStdString()));
}
inline void WriteFileBytes(const QString &path, const std::string &bytes) {
  WriteFileBytes(std::filesystem::path(path.toStdString()), bytes);
}
