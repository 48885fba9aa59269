#include "media/uGstVideoOutput.h"
#include "media/uGstElements.h"
#include "media/uGstError.h"

#include <gst/video/videooverlay.h>

TGstVideoOutput::TGstVideoOutput() {
  // Opening the display and grabbing a port is the only sure test of an Xv
  // adaptor; the opened sink is kept, so it is not opened twice.
  if (GstElement *made = gst_element_factory_make("xvimagesink", nullptr)) {
    TGstElement xv = SinkFloating(made);
    if (ReachesReady(xv.get())) {
      g_object_set(xv.get(), "force-aspect-ratio", FALSE, nullptr);
      FOverlay.reset(GST_ELEMENT(gst_object_ref(xv.get())));
      FSink = std::move(xv);
      return;
    }
  }
  MakeScalingBin();
}

void TGstVideoOutput::MakeScalingBin() {
  // ximagesink shows the picture at its own size: scale it to the area first,
  // stretching (no borders) so the whole area is covered.
  TGstElement bin = SinkFloating(gst_bin_new("video-output"));
  TGstElement scale = MakeElement("videoconvertscale");
  TGstElement size = MakeElement("capsfilter");
  TGstElement sink = MakeElement("ximagesink");
  g_object_set(scale.get(), "add-borders", FALSE, nullptr);
  gst_bin_add_many(GST_BIN(bin.get()), scale.get(), size.get(), sink.get(), nullptr);
  if (!gst_element_link_many(scale.get(), size.get(), sink.get(), nullptr))
    throw EDirectShowException("Cannot link the video scaler", media_code::Failure);
  TGstPad target(gst_element_get_static_pad(scale.get(), "sink"));
  gst_element_add_pad(bin.get(), gst_ghost_pad_new("sink", target.get()));
  FSink = std::move(bin);
  FOverlay = std::move(sink);
  FScale = std::move(size);
}

bool TGstVideoOutput::SetSize(int width, int height) {
  if (!FScale || width <= 0 || height <= 0 || (width == FWidth && height == FHeight))
    return false;
  FWidth = width;
  FHeight = height;
  // Square pixels: the X server shows them so, and a fixed size with a fixed
  // aspect leaves the scaler no choice but to stretch.
  TGstCaps caps(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height",
                                    G_TYPE_INT, height, "pixel-aspect-ratio",
                                    GST_TYPE_FRACTION, 1, 1, nullptr));
  g_object_set(FScale.get(), "caps", caps.get(), nullptr);
  return true;
}

void TGstVideoOutput::Expose() const {
  gst_video_overlay_expose(GST_VIDEO_OVERLAY(FOverlay.get()));
}
