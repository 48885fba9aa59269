#pragma once
// One start of one player for each group of figures: it is started, driven
// by keys from XTEST, watched from outside (the screen and /proc) and ended.

#include "bench/Players.h"
#include "bench/Results.h"

#include <QString>
#include <map>
#include <string>

struct TBenchOptions {
  int Rounds = 3;
  int PlaySeconds = 20;   // playback measured for P3/P4
  int IdleSeconds = 60;   // P5
  int NextFilePresses = 3; // P1, in each start
  int Cycles = 1000;      // P7
  int ListEntries = 100000; // P6
  int ListPasses = 3;     // P6, in each round
};

struct TBench {
  TBenchX &X;
  TPlayerSetup Setup;
  TBenchOptions Options;
  TResults &Results;
  std::string Pictures; // folder for the screen pictures of Q1 and their references
  // P2: the frame ours showed at a whole second of a file ("path@second"),
  // where mpv starts the same step.
  std::map<std::string, int> StartFrames;
};

struct TMediaFile {
  QString Path;
  std::string Label; // "1080p H.264"
  int Number = 0;    // the file number in its band
};

// Where ours shows its picture with the bench's window bounds; throws when
// it shows none. Also the untimed first start (registry, disk caches).
TArea MeasureOursVideoArea(TBench &bench, const TMediaFile &file);
// The area mpv really draws in when asked for `wanted`; for the log.
TArea MeasureMpvVideoArea(TBench &bench, const TMediaFile &file);

// P1: F, A and D (playing and paused) to the first picture they bring, in
// a two-file queue of `current` (playing first) and `next`; and the reads of
// neither picture meanwhile.
void NextFileSession(TBench &bench, TPlayerKind kind, const TMediaFile &current, const TMediaFile &next);
// P3, P4 (peak, and the proportional shares at that moment) over the
// playback of `file`, in a two-file queue with `queueMate` (not played);
// with `pausedIdle`, then P5 while paused.
void PlaybackSession(TBench &bench, TPlayerKind kind, const TMediaFile &file, const TMediaFile &queueMate,
                     bool pausedIdle);
// Q1: the player paused on frame 60 of a still zone plate that it scales
// into its video area (`how`: "shrunk", "grown"); the picture on the screen
// against the frame scaled by ffmpeg's Lanczos filter, by SSIM of luma.
void QualitySession(TBench &bench, TPlayerKind kind, const TMediaFile &file, const std::string &how);
// P5 with nothing playing.
void IdleSession(TBench &bench, TPlayerKind kind);
// P7: ours stepping through a queue of small files; resident memory after
// 10 steps and after all of them.
void GrowthSession(TBench &bench, const std::vector<TMediaFile> &queue);
