#pragma once
// The audio sink the graph plays through.

#include "media/gst/uGstHandles.h"

// The first of a short ordered list of sinks (sound server, sound card, JACK)
// that opens its device; else a fakesink that keeps the clock, so playback
// still runs in real time, silently, with no error and no hang. Raises
// EDirectShowException when none exists.
TGstElement MakeAudioOutput();
