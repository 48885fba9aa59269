#pragma once
// A PulseAudio server of one test's own: a null sink (a clocked sink that
// plays into nothing: no sound card needed), its socket, runtime, state and
// home folders in a temporary folder of the test's, and its command-line
// interface there for pacmd. Ended by its pid, also when the test fails.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

class TPrivatePulseServer {
public:
  // Starts the server; Started() tells whether it answers.
  TPrivatePulseServer();
  ~TPrivatePulseServer();
  TPrivatePulseServer(const TPrivatePulseServer &) = delete;
  TPrivatePulseServer &operator=(const TPrivatePulseServer &) = delete;

  bool Started() const { return FStarted; }
  // Whether this machine has the server and its tools at all.
  static bool Installed();
  // "unix:<socket>", as PULSE_SERVER takes it.
  QString Address() const;
  // Puts PULSE_SERVER into `environment`: a program started with it plays
  // through this server (and starts no server of its own).
  void AddTo(QProcessEnvironment &environment) const;

  // Ends the server at once (SIGKILL to its pid), as a crash or an update
  // does; returns once it has gone.
  void Kill();
  // Starts it again on the same socket; true once it answers.
  bool Restart();

  // The server's streams that play into a sink, as `pactl list sink-inputs`
  // shows them.
  struct TSinkInput {
    int Index = -1;
    qint64 ProcessId = 0;
    // The stream's volume in dB as pactl shows it (of its first channel);
    // nullopt for silence (-inf dB).
    std::optional<double> Decibels;
    bool Corked = false;
  };
  std::vector<TSinkInput> SinkInputs() const;
  // The streams of the process `processId`.
  std::vector<TSinkInput> SinkInputsOf(qint64 processId) const;
  // Ends one stream from outside, as a mixer's "kill" does (pacmd
  // kill-sink-input); true when the server did.
  bool KillSinkInput(int index) const;

private:
  bool Start();
  QProcessEnvironment ToolEnvironment() const;
  // Runs a tool of the server's (pactl, pacmd) to its end; its standard
  // output, or nothing when it failed.
  std::optional<QByteArray> Tool(const QString &program, const QStringList &arguments) const;

  QTemporaryDir FDir;
  QProcess FServer;
  bool FStarted = false;
};
