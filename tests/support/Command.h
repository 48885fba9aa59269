#pragma once
// Runs a command to its end, as tests of the installed and packed program do.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct TOutcome {
  int exitCode = -1; // -1: did not start, crashed or timed out
  QString output;    // standard output and error together
};

TOutcome RunCommand(const QString &program, const QStringList &arguments, int timeoutMs = 120000,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
