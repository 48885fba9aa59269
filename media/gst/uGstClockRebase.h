#pragma once
// MPEG program streams whose 33-bit clock wraps inside the file (it wraps every
// 26.5 hours, so long broadcast recordings may carry the wrap), read by the
// demuxer as files whose clock does not.
//
// GStreamer's mpegpsdemux (1.22) does not follow a wrap. It finds a seek's
// byte offset by a binary search over the pack clocks between the file's
// first and its last, which with the wrap between them always ends at the
// file's start; its length is the distance between the first and the last
// time stamp, some 26 hours; and what it adds to the stamps after the wrap (its
// estimate of the clock's jump) stays with it after the next seek, which then
// shows the wrong picture or none. So the bytes it reads of such a file are
// changed on their way: every clock reference and time stamp is moved back by
// the same amount, so that the file's clock starts near zero and never wraps.
// Their distances stay exact, and the demuxer's own search, length and stamps
// are right. Files whose clock does not come near the wrap are read unchanged.

#include <gst/gst.h>

// Every program-stream demuxer that `pipeline` (playbin, or any bin with
// elements added below it) sets up from now on reads wrapping files so.
void RebaseWrappingClocksIn(GstElement *pipeline);
