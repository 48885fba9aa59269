#include "media/gst/uGstVideoOutput.h"
#include "media/gst/uGstElements.h"
#include "media/gst/uGstError.h"
#include "media/picture/uGstPictureScaler.h"

#include <gst/video/videooverlay.h>

namespace {
// The X sinks poll the window's events from a thread of their own twenty
// times a second, paused or not, to redraw after an expose; the video window
// asks for that redraw itself (its paint event), so the thread is not started.
void LeaveWindowEventsToUs(GstElement *sink) {
  g_object_set(sink, "handle-events", FALSE, "handle-expose", FALSE, nullptr);
}
} // namespace

TGstVideoOutput::TGstVideoOutput() {
  // Opening the display and grabbing a port is the only sure test of an Xv
  // adaptor; the opened sink is kept, so it is not opened twice.
  if (GstElement *made = gst_element_factory_make("xvimagesink", nullptr)) {
    TGstElement xv = SinkFloating(made);
    if (ReachesReady(xv.get())) {
      g_object_set(xv.get(), "force-aspect-ratio", FALSE, nullptr);
      LeaveWindowEventsToUs(xv.get());
      FOverlay.reset(GST_ELEMENT(gst_object_ref(xv.get())));
      FSink = std::move(xv);
      return;
    }
  }
  MakeScalingBin();
}

namespace {
// Square pixels: the X server shows them so, and a fixed size with a fixed
// aspect leaves a scaler no choice but to stretch.
TGstCaps SizeCaps(int width, int height) {
  return TGstCaps(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT,
                                      height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
}
} // namespace

void TGstVideoOutput::MakeScalingBin() {
  // ximagesink shows the picture at its own size: scale it to the area first,
  // stretching (no borders) so the whole area is covered, and convert it to
  // the screen's RGB in the same pass.
  TGstElement bin = SinkFloating(gst_bin_new("video-output"));
  TGstElement scaler = MakePictureScaler();
  TGstElement size = MakeElement("capsfilter");
  TGstElement sink = MakeElement("ximagesink");
  LeaveWindowEventsToUs(sink.get());
  // The size changes while pictures flow: a picture already negotiated at the
  // old size may still reach the filter that was just given the new one, and
  // by default the filter refuses it and stops the stream (not-negotiated).
  // Delayed, it lets the old size pass until the new one arrives.
  gst_util_set_object_arg(G_OBJECT(size.get()), "caps-change-mode", "delayed");
  gst_bin_add_many(GST_BIN(bin.get()), scaler.get(), size.get(), sink.get(), nullptr);
  if (!gst_element_link_many(scaler.get(), size.get(), sink.get(), nullptr))
    throw EDirectShowException("Cannot link the video scaler", media_code::Failure);
  TGstPad target(gst_element_get_static_pad(scaler.get(), "sink"));
  gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", target.get()));
  FSink = std::move(bin);
  FOverlay = std::move(sink);
  FScaler = std::move(scaler);
  FScale = std::move(size);
}

bool TGstVideoOutput::SetSize(int width, int height) {
  if (!FScale || width <= 0 || height <= 0)
    return false;
  if (width == FWidth && height == FHeight)
    return false;
  FWidth = width;
  FHeight = height;
  TGstCaps caps = SizeCaps(width, height);
  g_object_set(FScale.get(), "caps", caps.get(), nullptr);
  return true;
}

void TGstVideoOutput::Expose() const {
  gst_video_overlay_expose(GST_VIDEO_OVERLAY(FOverlay.get()));
}
