/*
 * Runs one program with QProcess, merges its two output streams and reports its exit code within a
 * time limit.
 */
#include "support/Command.h"

#include <QProcess>

TOutcome RunCommand(const QString &program, const QStringList &arguments, int timeoutMs,
                    const QProcessEnvironment &environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  TOutcome outcome;
  // Also false when the program could not start; exitCode then keeps its -1, as after a timeout.
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished(5000);
    outcome.output = process.readAll();
    return outcome;
  }
  outcome.output = process.readAll();
  if (process.exitStatus() == QProcess::NormalExit)
    outcome.exitCode = process.exitCode();
  return outcome;
}
