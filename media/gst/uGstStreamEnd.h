#pragma once
// The end of a media file's last frame, found by parsing (not decoding) the
// file's last seconds on a graph of its own.
//
// Some demuxers give as the length the span from the first to the last time
// stamp they find at the two ends of the file (MPEG program streams do). That
// leaves out the last frame's own length and the offset of the first frame,
// so the length comes out a frame or two short of where playback ends.

#include <gst/gst.h>
#include <string>

// In stream time, the time the graph's positions are counted in;
// GST_CLOCK_TIME_NONE when the end could not be read within a short deadline.
// Only the parse keeps that deadline: opening the file and the graph's
// teardown wait for reads that may hang, so it runs on a thread of its own
// (TGstEndMeasurement), never on the user-interface thread.
// A file up to `readThroughSize` bytes is parsed whole; of a larger one only
// the last seconds.
constexpr gint64 EndReadThroughSize = 64 * 1024 * 1024;
GstClockTime MeasureStreamEnd(const std::string &path, gint64 readThroughSize = EndReadThroughSize);

// Whether the graph holds a demuxer whose length stops at the last time stamp,
// so that MeasureStreamEnd is worth its time.
bool LengthStopsAtLastTimestamp(GstElement *pipeline);
