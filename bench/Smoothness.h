#pragma once
// P8: how smoothly a 60-pictures-a-second file plays through a sound server
// from the key that starts it, on an idle machine and with one busy process
// per core.

#include "bench/Sessions.h"

// `file` is played by F (mpv: playlist-next) from `before`, in a two-file
// queue, its sound through a private PulseAudio server; its band is read
// every quarter of a millisecond for 10 s from the key. `loaded`: one
// busy process per core runs from before the key to the end.
void SmoothnessSession(TBench &bench, TPlayerKind kind, const TMediaFile &file, const TMediaFile &before,
                       bool loaded);
