#pragma once
// Q2: sound and picture together. The files flash white and beep at the
// same instants (bench/make_media.sh); the player's sound goes through a
// private PulseAudio server whose null sink's monitor is recorded while the
// middle of the picture is read from the screen every quarter of a
// millisecond, both timed on one clock. The offset of a flash is the onset
// of its beep minus the onset of its white picture.

#include "bench/Sessions.h"

// `file` playing (from 1 s after its first picture), after an exact seek
// (V), after a pause and resume (S, 1 s, S) and after F into `next` (a copy
// of it): the offsets of the flashes that follow each.
void SoundSyncSession(TBench &bench, TPlayerKind kind, const TMediaFile &file, const TMediaFile &next);
// The measurement checked against a file whose beeps come 40 ms after
// their flashes in every odd second and with them in every even one: read
// while it plays, from 3 s after its start, the late flashes' median minus
// the in-step ones' should be 40 ms, whatever the player's own offset.
void SoundSyncCalibration(TBench &bench, TPlayerKind kind, const TMediaFile &file);
