#pragma once
// The audio sink the graph plays through.

#include "media/uGstHandles.h"

// The default output (autoaudiosink) when it finds a working device; else a
// fakesink that keeps the clock, so playback still runs in real time, silently,
// with no error and no hang. Raises EDirectShowException when neither exists.
TGstElement MakeAudioOutput();
