#pragma once
// The two players under measurement, each started as a process of its own:
// ours from a private folder (its settings file lies next to the executable
// and sets the window bounds), mpv with no configuration, a software X11
// output, and key bindings that give the same keys the same commands as
// ours. Sound goes nowhere (mpv's null output; ours finds no sound server),
// or, when a sound server is named, to that server (mpv's PulseAudio output).

#include "bench/BenchX.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <X11/keysym.h>
#include <memory>
#include <string>
#include <vector>

struct TKeyPress {
  TKeySym Key;
  bool Shift = false;
};

enum class TPlayerKind { Ours, Mpv };

struct TPlayerSetup {
  QString OursExe;        // build/release/pravon2
  TArea OursWindow;       // bounds written into ours' settings
  TArea MpvVideo;         // mpv's window: the size of ours' video area
};

class TPlayer {
public:
  // Starts the player on `files` (none: idle with an empty window).
  // `loopList`: the list starts over after its last file (mpv only; ours
  // always wraps). `soundServer`: a PulseAudio server address
  // ("unix:/path") to play the sound through; empty: no sound server.
  TPlayer(TPlayerKind kind, const TPlayerSetup &setup, const QStringList &files, bool loopList = false,
          const QString &soundServer = {});
  ~TPlayer();
  TPlayer(const TPlayer &) = delete;
  TPlayer &operator=(const TPlayer &) = delete;

  TPlayerKind Kind() const { return FKind; }
  const char *Name() const { return FKind == TPlayerKind::Ours ? "ours" : "mpv"; }
  pid_t Pid() const { return static_cast<pid_t>(FProcess.processId()); }
  bool Running() const { return FProcess.state() == QProcess::Running; }
  // For a fault: whether the player still runs (or how it ended) and the
  // last lines it wrote to its error output.
  std::string Diagnosis();

  // Waits for the player's main window; false when none appeared in time.
  // Then VideoArea() is known and the window has the keyboard focus.
  bool WaitForWindow(TBenchX &x, int timeoutMs = 20000);
  const TArea &VideoArea() const { return FVideo; }
  TXWindow MainWindow() const { return FMain; }

  // The keys that put a paused player on frame 60 (2 s) of a 30 fps file
  // from anywhere: ours goes back to the start and steps two seconds on,
  // mpv has a key for an absolute seek.
  std::vector<TKeyPress> KeysToTwoSeconds() const;
  // Ours' keys to a whole second of the file from anywhere: back to the
  // start, then the forward steps of 60, 10 and 1 s that add up to it.
  static std::vector<TKeyPress> OursKeysTo(int seconds);
  // mpv only: sends one command (its arguments, as mpv's JSON protocol
  // takes them) through mpv's control socket and waits for its answer;
  // false when mpv refused it or did not answer. For set-up steps that no
  // key of ours has (an absolute seek to a time, a step by one frame).
  bool MpvCommand(const std::vector<std::string> &arguments);

  // mpv's key bindings, written once for every run of the suite.
  static QString WriteMpvInputConf(const QString &folder);

private:
  void StartOurs(const TPlayerSetup &setup, const QStringList &files);
  void StartMpv(const TPlayerSetup &setup, const QStringList &files, bool loopList, const QString &soundServer);

  TPlayerKind FKind;
  QTemporaryDir FFolder;
  QProcess FProcess;
  TXWindow FMain = 0;
  TArea FVideo;
};
