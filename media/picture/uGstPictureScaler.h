#pragma once
// The scaler in front of ximagesink: scales the decoded picture to the video
// area and converts it to the X server's RGB, writing straight into the
// sink's shared-memory image. zimg (planar YUV) or libswscale (the other
// formats) scales with SIMD code, luma with a three-lobe Lanczos filter whose
// width follows the scale factor, so a picture shrunk into a window keeps
// fine detail without false rings or moiré, and chroma bilinear (widened as
// well when shrinking); uYuvToRgb then applies the stream's colour matrix
// and range.

#include "media/gst/uGstHandles.h"

#include <gst/video/video.h>

#include <cstdint>

// A new scaler element (factory "pravonpicturescaler", registered in this
// process on first use). Its source pad takes any size its peer fixes; with
// none fixed it keeps the picture's size. Asked for planar YUV (I420, Y42B,
// Y444) instead of RGB, it gives the scaled planes it would have converted,
// in the input's colour description.
TGstElement MakePictureScaler();

// Converts `rows` rows of such planes from `firstRow` on to BGRx, exactly as
// the scaler converts for the screen, so a picture kept as YUV and shown
// later has the output's pixels.
bool ConvertPictureToBgrx(const GstVideoFrame &yuv, int firstRow, int rows, uint8_t *target, int targetStride);

// A copy of the planes the scaler `element` last converted for the screen,
// with their caps: the picture it last drew, kept in 1.5 bytes a pixel (4:2:0)
// instead of the screen's 4, and shown again with ConvertPictureToBgrx.
// Null when the element converted its last picture otherwise (RGB, grey, a
// passthrough), has none, or is scaling one at that moment: it never waits.
GstSample *CopyShownPlanes(GstElement *element);
