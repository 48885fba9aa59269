#pragma once
// What every session does with a player: start it and find its window and
// first picture, put its samples in a row, name what it showed, pause it.

#include "bench/KeyTiming.h"
#include "bench/Results.h"
#include "bench/Sessions.h"

#include <optional>
#include <string>
#include <vector>

// A started player with its window found (and, once asked for, its first
// picture on the screen).
struct TWatchedPlayer {
  TPlayer Player;
  TArea Area;
  std::optional<TShownFrame> First;

  // Throws when the player shows no window.
  TWatchedPlayer(TBench &bench, TPlayerKind kind, const QStringList &files, bool loopList = false,
                 const QString &soundServer = {});
  bool WaitForPicture(TBench &bench);
};

std::string Who(TPlayerKind kind);
std::vector<double> &Samples(TFigure &row, TPlayerKind kind);
std::string FrameText(const std::optional<TShownFrame> &shown);
// Brings the player into the wanted state with the pause key: ours' toggle
// can be out of step with the graph after a new file (it starts running).
bool MakePaused(TBench &bench, TBandReader &band, bool paused);
// Adds `text` to the row's note once, however many rounds find it.
void NoteOnce(TFigure &row, const std::string &text);
