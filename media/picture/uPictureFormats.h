#pragma once
// The picture formats of the scaler element (uGstPictureScaler): what the
// decoders hand it, what the X sinks draw, and how each is scaled, in
// GStreamer's and libswscale's names.

#include "media/picture/uYuvToRgb.h"

#include <gst/video/video.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <optional>
#include <string>

struct TPictureFormat {
  GstVideoFormat gst;
  AVPixelFormat av;
  // The planar 8-bit form a YUV or grey picture is scaled into before it is
  // converted to RGB; unknown for RGB pictures, which libswscale scales into
  // the screen's format at once (exactly: it scales RGB channel by channel).
  GstVideoFormat scaled = GST_VIDEO_FORMAT_UNKNOWN;
  // Planar formats whose planes hold V before U, where libswscale wants U
  // first: their plane pointers are swapped.
  bool swapped = false;
};

// A format libswscale reads; none for one it does not.
const TPictureFormat *PictureFormat(GstVideoFormat format);
// For a raw format libswscale does not read (GStreamer knows more than it):
// the format of the table GStreamer's own converter turns it into first, at
// its own size, keeping its kind: 8-bit 4:4:4 YUV, RGB or grey.
GstVideoFormat ConvertedFormat(GstVideoFormat format);
// What libswscale reads of a picture in `format`, after any conversion.
const TPictureFormat *ScalableFormat(GstVideoFormat format);

// An X sink's format (the screen's), for libswscale's RGB output.
const TPictureFormat *ScreenFormat(GstVideoFormat format);
// Planar YUV out (I420, Y42B, Y444): the scaled planes, for a picture kept
// to be converted later.
bool IsPlanarOutput(GstVideoFormat format);
// Byte places of red, green, blue in the 32-bit screen formats uYuvToRgb
// writes; none for others.
std::optional<TRgbLayout> LayoutOf(GstVideoFormat format);

// Whether libswscale reads the picture's planes one 8-bit sample at a time,
// never past their last row's end. Other formats it reads with vector loads
// that run on past the end (PictureReadPadding, uGstPictureMemory.h).
bool ReadsExactly(GstVideoFormat format);

// The format lists of the element's pad templates: every raw format on the
// sink side (those libswscale reads first), the screens' and the planar
// outputs on the source side.
std::string SinkFormatList();
std::string SourceFormatList();
