#pragma once
// Settings for the elements playbin sets up: its decoders, by the factory
// that made them, and its own queue in front of the video output; the
// stream's own colour range for its parsers (uGstStreamRange.h); and the
// pictures an exact seek need not decode, before every video decoder
// (uGstPictureSkipping.h).

#include <gst/gst.h>

// Connects to playbin's "element-setup": every element it sets up for a file
// gets the settings of the table in the .cpp before it starts. The handler
// keeps no state; it goes with the pipeline. `outputHasPictureMemory`: the
// video output offers the decoders picture memory (uGstPictureMemory.h).
void SetUpDecodersOf(GstElement *playbin, bool outputHasPictureMemory);
