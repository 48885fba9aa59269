#pragma once
// P2: the seek keys, forward and back, timed to the exact frame they aim at
// on a paused player, each from the same frame in both players.

#include "bench/Sessions.h"

void SeekSession(TBench &bench, TPlayerKind kind, const TMediaFile &file);
