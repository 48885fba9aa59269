#pragma once
// Settings for the decoders playbin plugs in, by the factory that made them.

#include <gst/gst.h>

// Connects to playbin's "element-setup": every decoder it sets up for a file
// gets the settings of the table in the .cpp before it starts. The handler
// keeps no state; it goes with the pipeline.
void SetUpDecodersOf(GstElement *playbin);
