/*
 * Puts the program into a temporary folder and starts it there with the environment held in
 * FEnvironment. Start copies that environment, so a change made through Environment() reaches only
 * processes started after it. The object owns its processes, and the destructor kills those still
 * running.
 */
#include "support/ProgramRun.h"

#include <filesystem>
#include <stdexcept>

TProgramRun::TProgramRun() : FEnvironment(QProcessEnvironment::systemEnvironment()) {
  // The sanitizer run gives the program its own options (see ./test).
  if (FEnvironment.contains("PRAVON_PROGRAM_ASAN_OPTIONS"))
    FEnvironment.insert("ASAN_OPTIONS", FEnvironment.value("PRAVON_PROGRAM_ASAN_OPTIONS"));
  if (!FDir.isValid())
    throw std::runtime_error("no temporary folder");
  FExePath = FDir.filePath("pravon2");
  // A hard link cannot cross file systems; the file is copied then, and a failed copy throws.
  std::error_code error;
  std::filesystem::create_hard_link(PRAVON_EXE, FExePath.toStdString(), error);
  if (error)
    std::filesystem::copy_file(PRAVON_EXE, FExePath.toStdString());
}

TProgramRun::~TProgramRun() {
  for (auto &process : FProcesses) {
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(5000);
    }
  }
}

QProcess &TProgramRun::Start(const QStringList &arguments, QProcess::ProcessChannelMode channels) {
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(FEnvironment);
  process->setProcessChannelMode(channels);
  process->setWorkingDirectory(FDir.path());
  process->start(FExePath, arguments);
  if (!process->waitForStarted(10000))
    throw std::runtime_error("the program did not start");
  // The list holds pointers, so references returned earlier stay valid when it grows.
  FProcesses.push_back(std::move(process));
  return *FProcesses.back();
}

int TProgramRun::WaitForExit(QProcess &process, int milliseconds) {
  if (!process.waitForFinished(milliseconds))
    return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

