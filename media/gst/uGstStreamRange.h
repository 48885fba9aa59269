#pragma once
// A video stream's own word on its colour range wins over its container's.
//
// A parser of H.264 or H.265 reads the range the stream states (the VUI's
// full-range flag) but announces it only where the container stated no
// colours: a phone's MP4 whose colr box GStreamer's demuxer reads as
// "bt709" (limited range) keeps that, and the stream's full-range pictures
// are shown with crushed blacks and clipped whites. So the container's
// colours are held back from the parser, which then announces the stream's,
// and put back behind it, with the stream's range where the stream states
// one.

#include <gst/gst.h>

// For a parser that reads the stream's colour description (h264parse,
// h265parse); other elements are left alone. Call before it starts (for
// playbin's elements: from its "element-setup").
void TakeRangeFromStream(GstElement *element);
